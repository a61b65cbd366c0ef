#!/usr/bin/env bash
# Cross-builds Tcl/Tk 8.6 for 64-bit Windows with Debian's mingw-w64, from
# Debian's own tcl8.6 and tk8.6 source packages, and keeps the result in a
# cache keyed by the source versions, so that a later run costs nothing.
# A machine without the cache builds from scratch (a few minutes).
#
# Usage: scripts/build-windows-tk.sh [--rebuild]
#   --rebuild   build again even when the cache holds this version
#
# stdout: exactly one line, the install prefix (bin/ holds the DLLs, lib/
# the import libraries and the tcl8.6 and tk8.6 script folders, include/
# the headers). Progress and the summary go to stderr.
#
# Environment:
#   SCRIVLET_WINTK_CACHE  cache folder (default /var/cache/scrivlet-wintk
#                         when it can be written, else ~/.cache/scrivlet-wintk)
#   JOBS                  parallel make jobs (default: number of CPUs)
#
# Needs the packages that `scripts/install-deps.sh --windows` installs. The
# first run adds deb-src entries mirroring the machine's own apt sources (no
# host is named here) and runs apt-get update; that needs root or sudo.
set -euo pipefail

readonly triple=x86_64-w64-mingw32
# Bump when the way the build is configured changes, so that old cache
# entries are not reused.
readonly recipe=1
readonly debSrcFile=/etc/apt/sources.list.d/scrivlet-deb-src.sources

rebuild=0
for arg in "$@"; do
  case "$arg" in
    --rebuild) rebuild=1 ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "build-windows-tk: unknown argument '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

say() { echo "build-windows-tk: $*" >&2; }
die() { say "$*"; exit 1; }

asRoot() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "needs root to run: $*"
  fi
}

# --- tools --------------------------------------------------------------------
for tool in "$triple-gcc" "$triple-windres" dpkg-source apt-get make; do
  command -v "$tool" >/dev/null ||
    die "'$tool' is missing; run scripts/install-deps.sh --windows"
done
zlibDll=/usr/$triple/lib/zlib1.dll
zlibImport=/usr/$triple/lib/libz.dll.a
for f in "$zlibDll" "$zlibImport" "/usr/$triple/include/zlib.h" "/usr/$triple/include/zconf.h"; do
  [[ -f "$f" ]] || die "'$f' is missing (package libz-mingw-w64-dev); run scripts/install-deps.sh --windows"
done

# --- source package entries ---------------------------------------------------
# Prints deb-src entries that mirror every enabled "deb" entry of the
# machine's apt configuration, in deb822 form.
debSrcEntries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && "$f" != "$debSrcFile" ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*[ \t]deb([ \t]|\n|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
         }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    # One-line form: "deb [options] uri suite components..."
    awk '$1 == "deb" {
           opts = ""; i = 2
           if ($2 ~ /^\[/) {
             while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
             gsub(/^ \[ *| *\]$/, "", opts)
           }
           uri = $i; suite = $(i + 1); comps = ""
           for (j = i + 2; j <= NF; j++) comps = comps " " $j
           print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
           if (comps != "") print "Components:" comps
           n = split(opts, o, " ")
           for (k = 1; k <= n; k++) {
             split(o[k], kv, "=")
             if (kv[1] == "signed-by") print "Signed-By: " kv[2]
             else if (kv[1] == "arch") print "Architectures: " kv[2]
             else if (kv[1] == "trusted") print "Trusted: " kv[2]
           }
           print ""
         }' "$f"
  done
}

sourceVersion() { # package -> highest version apt offers as source, or nothing
  local best="" v
  while read -r v; do
    if [[ -z "$best" ]] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p')
  echo "$best"
}

if [[ -z "$(sourceVersion tcl8.6)" || -z "$(sourceVersion tk8.6)" ]]; then
  if [[ ! -f "$debSrcFile" ]]; then
    entries=$(debSrcEntries)
    [[ -n "$entries" ]] || die "found no enabled 'deb' entry in /etc/apt to mirror as deb-src"
    say "adding source package entries in $debSrcFile"
    printf '# Written by scrivlet scripts/build-windows-tk.sh: source packages for\n# the machine'"'"'s own apt sources.\n\n%s\n' "$entries" |
      asRoot tee "$debSrcFile" >/dev/null
  fi
  say "apt-get update"
  asRoot apt-get update -qq || die "apt-get update failed"
fi
tclVersion=$(sourceVersion tcl8.6)
tkVersion=$(sourceVersion tk8.6)
[[ -n "$tclVersion" ]] || die "apt offers no tcl8.6 source package"
[[ -n "$tkVersion" ]] || die "apt offers no tk8.6 source package"
[[ "$tclVersion" == 8.6.* && "$tkVersion" == 8.6.* ]] ||
  die "expected Tcl/Tk 8.6 sources, apt offers tcl8.6 $tclVersion and tk8.6 $tkVersion"
gccVersion=$("$triple-gcc" -dumpversion)
zlibVersion=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || echo unknown)

# --- cache --------------------------------------------------------------------
if [[ -n "${SCRIVLET_WINTK_CACHE:-}" ]]; then
  cacheRoot=$SCRIVLET_WINTK_CACHE
elif mkdir -p /var/cache/scrivlet-wintk 2>/dev/null && [[ -w /var/cache/scrivlet-wintk ]]; then
  cacheRoot=/var/cache/scrivlet-wintk
else
  cacheRoot=${XDG_CACHE_HOME:-$HOME/.cache}/scrivlet-wintk
fi
mkdir -p "$cacheRoot" || die "cannot create cache folder $cacheRoot"
cacheRoot=$(cd "$cacheRoot" && pwd -P)

key="tcl-${tclVersion}_tk-${tkVersion}_gcc-${gccVersion}_zlib-${zlibVersion}_r${recipe}"
key=${key//[^A-Za-z0-9._+-]/_}
entry=$cacheRoot/$key
prefix=$entry/prefix

# One build at a time per cache; a second caller waits, then finds the entry.
exec 9>"$cacheRoot/.lock"
flock 9

if [[ $rebuild -eq 0 && -f "$entry/BUILD-INFO" && -f "$prefix/lib/tcl8.6/init.tcl" ]]; then
  say "cached: $entry"
  sed 's/^/  /' "$entry/BUILD-INFO" >&2
  echo "$prefix"
  exit 0
fi

# --- build --------------------------------------------------------------------
# Leftovers of interrupted or failed runs.
rm -rf "$cacheRoot"/*.work.* 2>/dev/null || true

work=$(mktemp -d "$cacheRoot/$key.work.XXXXXX")
chmod 755 "$work" # apt-get source downloads as the _apt user when it can
logs=$work/logs
mkdir -p "$logs" "$work/src" "$work/build/tcl" "$work/build/tk" "$work/stage"
jobs=${JOBS:-$(nproc)}
startSeconds=$SECONDS

# Runs one build step with its output in a log; on failure shows the log's end.
step() {
  local name=$1; shift
  say "$name"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -n 40 "$logs/$name.log" >&2
    die "step '$name' failed; full log in $logs/$name.log (work folder kept: $work)"
  fi
}

cd "$work/src"
step fetch-sources apt-get source -q "tcl8.6=$tclVersion" "tk8.6=$tkVersion"
tclSrc=$(find "$work/src" -maxdepth 1 -type d -name 'tcl8.6-*' | head -n 1)
tkSrc=$(find "$work/src" -maxdepth 1 -type d -name 'tk8.6-*' | head -n 1)
[[ -d "$tclSrc/win" && -d "$tkSrc/win" ]] || die "unpacked sources lack win/ folders (see $work/src)"

# Tcl's Windows build links zlib through a prebuilt zlib1.dll and its import
# library in compat/zlib/win64. Use Debian's mingw-w64 zlib instead of
# whatever the source carries (the repacked source may lack it).
mkdir -p "$tclSrc/compat/zlib/win64"
cp "$zlibDll" "$tclSrc/compat/zlib/win64/zlib1.dll"
cp "$zlibImport" "$tclSrc/compat/zlib/win64/libz.dll.a"
cp "/usr/$triple/include/zlib.h" "/usr/$triple/include/zconf.h" "$tclSrc/compat/zlib/"

configureFlags=(--host="$triple" --enable-64bit --enable-threads --prefix="$prefix")

cd "$work/build/tcl"
step configure-tcl "$tclSrc/win/configure" "${configureFlags[@]}"
step make-tcl make -j"$jobs"
step install-tcl make install INSTALL_ROOT="$work/stage"

cd "$work/build/tk"
step configure-tk "$tkSrc/win/configure" "${configureFlags[@]}" --with-tcl="$work/build/tcl"
step make-tk make -j"$jobs"
step install-tk make install INSTALL_ROOT="$work/stage"

staged=$work/stage$prefix
[[ -f "$staged/lib/tcl8.6/init.tcl" && -f "$staged/lib/tk8.6/tk.tcl" ]] ||
  die "install left no tcl8.6/tk8.6 script folders under $staged/lib"
ls "$staged"/bin/tcl86*.dll "$staged"/bin/tk86*.dll >/dev/null 2>&1 ||
  die "install left no Tcl/Tk DLLs in $staged/bin"

buildSeconds=$((SECONDS - startSeconds))
workKiB=$(du -sk "$work" | cut -f1)
prefixKiB=$(du -sk "$staged" | cut -f1)

mkdir -p "$work/result"
mv "$staged" "$work/result/prefix"
mv "$logs" "$work/result/logs"
{
  echo "tcl8.6 source: $tclVersion"
  echo "tk8.6 source: $tkVersion"
  echo "compiler: $triple-gcc $gccVersion"
  echo "zlib (libz-mingw-w64-dev): $zlibVersion"
  echo "configure: ${configureFlags[*]}"
  echo "built: $(date -u +%Y-%m-%dT%H:%M:%SZ) in ${buildSeconds}s with $jobs jobs"
  echo "disk: ${workKiB} KiB at peak while building, ${prefixKiB} KiB installed"
  echo "DLLs: $(cd "$work/result/prefix/bin" && echo *.dll)"
} >"$work/result/BUILD-INFO"

rm -rf "$entry"
mv "$work/result" "$entry"
rm -rf "$work"

say "built in ${buildSeconds}s: $entry"
sed 's/^/  /' "$entry/BUILD-INFO" >&2
echo "$prefix"
