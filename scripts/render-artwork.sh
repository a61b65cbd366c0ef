#!/usr/bin/env bash
# Renders the window icon and the 28 button images from the SVG sources in
# res/artwork/ into the PNG files the program loads at start-up.
#
#   res/artwork/iconx32.svg        -> res/images/icons/iconx32.png
#   res/artwork/titlebar/<n>.svg   -> res/images/iconsetx20/<n>.png, <n>1.png
#   res/artwork/formatting/<n>.svg -> res/images/iconsetx20/<n>.png, <n>1.png
#   res/artwork/iconx32.svg        -> res/desktop/icons/<size>.png, the
#                                     installed program's icon at each size
#                                     of the desktop's icon theme
#
# Every button source draws one glyph in `currentColor` and carries a
# `<!-- backdrop -->` marker. The normal image is the source as it is; the
# hover image ("1" suffix) gets its set's glyph colour and a rounded backdrop
# put in at the marker. Safe to run again: it rewrites the same files.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
art="$root/res/artwork"
out="$root/res/images/iconsetx20"
iconOut="$root/res/images/icons"
desktopIconOut="$root/res/desktop/icons"
desktopIconSizes=(16 24 32 48 64 128 256)

command -v rsvg-convert >/dev/null || {
  echo "render-artwork: rsvg-convert not found (install librsvg2-bin)" >&2
  exit 1
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out" "$iconOut" "$desktopIconOut"

# Title bar: dark glyph over the accent colour; hover darkens the cell.
titlebarHoverColor='#1c1c1c'
titlebarBackdrop='<rect x="0" y="0" width="20" height="20" rx="4" fill="#000000" fill-opacity="0.18"/>'
# Formatting bar: light glyph over #333333; hover lifts the cell and whitens the glyph.
formattingHoverColor='#ffffff'
formattingBackdrop='<rect x="0" y="0" width="20" height="20" rx="4" fill="#4d4d4d"/>'

render() { # svg png size
  rsvg-convert --format=png --width="$3" --height="$3" --keep-aspect-ratio \
    --output="$2" "$1"
}

renderSet() { # folder hoverColor backdrop
  local src name hover
  for src in "$art/$1"/*.svg; do
    name="$(basename "$src" .svg)"
    grep -q '<!-- backdrop -->' "$src" || {
      echo "render-artwork: $src has no <!-- backdrop --> marker" >&2
      exit 1
    }
    hover="$tmp/${name}1.svg"
    # The first color="..." is the root element's glyph colour.
    sed -e "0,/color=\"[^\"]*\"/s//color=\"$2\"/" \
        -e "s|<!-- backdrop -->|$3|" "$src" >"$hover"
    render "$src" "$out/$name.png" 20
    render "$hover" "$out/${name}1.png" 20
  done
}

renderSet titlebar "$titlebarHoverColor" "$titlebarBackdrop"
renderSet formatting "$formattingHoverColor" "$formattingBackdrop"
render "$art/iconx32.svg" "$iconOut/iconx32.png" 32
for size in "${desktopIconSizes[@]}"; do
  render "$art/iconx32.svg" "$desktopIconOut/$size.png" "$size"
done

echo "render-artwork: wrote $(ls "$out"/*.png | wc -l) button images, the icon and ${#desktopIconSizes[@]} desktop icons" >&2
