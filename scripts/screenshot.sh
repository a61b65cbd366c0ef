#!/usr/bin/env bash
# Takes the README's screenshot: a formatted note in a real window under Xvfb.
# Usage: scripts/screenshot.sh [output.png]   (after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r build/Scrivlet/. "$dir"
printf '%s' "<content>
Monday plan
	•  Buy milk and coffee
	•  Call Sam about Friday
Deploy: git pull && make
Docs: https://example.org
Old plan: Tuesday

</content>

<style>
[['1.0', '1.11', ('bold',)], ['1.11', '2.0', ('',)], ['2.0', '2.23', ('bullet',)], ['2.23', '3.0', ('',)], ['3.0', '3.19', ('bullet',)], ['3.19', '3.25', ('bullet', 'emphColor')], ['3.25', '4.8', ('',)], ['4.8', '4.24', ('code',)], ['4.24', '5.6', ('',)], ['5.6', '5.25', ('link',)], ['5.25', '6.0', ('',)], ['6.0', '6.9', ('italic',)], ['6.9', '6.10', ('',)], ['6.10', '6.17', ('strikethrough',)], ['6.17', 'end', ('',)]]
</style>

<images>
[]
</images>

<colortheme>
accentyellow()
</colortheme>" > "$dir/notes/monday.scrvlt"

shoot() {
  cd "$dir"
  ./scrivlet notes/monday.scrvlt 2>/dev/null &
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^ $' >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --onlyvisible --name '^ $' windowactivate --sync key Return
  sleep 0.5
  id=$(xdotool search --onlyvisible --name '^Scrivlet$' | head -n1)
  xdotool windowmove --sync "$id" 40 40
  sleep 0.5
  import -window "$id" "$out"
  kill %1
}
export -f shoot
export dir out
scripts/with-display.sh bash -c shoot
echo "wrote $out"
