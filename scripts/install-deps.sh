#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and
# benchmarking Scrivlet need. Safe to run again: it only installs what is
# missing. Pass --windows to add the cross toolchain and Wine.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  tcl8.6-dev tk8.6-dev libcli11-dev libx11-dev libxxf86vm-dev libwayland-dev libwayland-bin
  libxrandr-dev libsm-dev libice-dev
  libvips-dev libicu-dev libglib2.0-dev
  libgtest-dev googletest
  clang libclang-rt-14-dev
  xvfb xauth openbox xdotool x11-utils x11-apps x11-xserver-utils wmctrl
  xfwm4 metacity fluxbox icewm
  # Wayland sessions, each headless with XWayland, and a native client
  xwayland sway mutter kwin-wayland foot gtk-3-examples
  # a real X session manager, and a desktop's runner of autostart
  # entries, for the session-end tests
  x11-session-utils dex
  # two real sync tools carrying a notes folder between two "computers" on
  # loopback, and reading what a note window shows through the selection
  syncthing xclip
  dbus-daemon dbus-bin python3-gi gir1.2-glib-2.0
  # a real drag source of files (GTK through python3-gi) for the drop tests
  gir1.2-gtk-3.0
  # gdbus: the KWin test loads scripts of its own over the session bus
  libglib2.0-bin
  fonts-dejavu-core
  imagemagick librsvg2-bin python3 python3-pil
  tcl8.6 tk8.6
  # the other program on the clipboard in the clipboard tests
  xclip
  # the help page (Markdown to HTML), then the checks of the desktop's
  # files and the Debian package (xdg-mime reads the MIME database through
  # the mimetype tool of libfile-mimeinfo-perl; dpkg-shlibdeps needs file)
  cmark-gfm
  desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev file
)
if [[ "${1:-}" == "--windows" || "${SCRIVLET_WINDOWS:-0}" == 1 ]]; then
  # nsis cross-builds the Windows installer
  packages+=(mingw-w64 g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 nsis)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
