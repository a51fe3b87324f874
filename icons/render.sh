#!/bin/sh
# Re-renders the icon set from icon.svg (authoring time; the build only
# reads the committed files). Needs gdk-pixbuf's SVG loader, icnsutils and
# imagemagick from Debian.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 64 128 256 512; do
  gdk-pixbuf-thumbnailer -s "$size" icon.svg "$work/$size.png"
done
for size in 16 24 32 48 64 128; do
  cp "$work/$size.png" "${size}x$size.png"
done
cp "$work/256.png" 128x128@2x.png
png2icns icon.icns "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" "$work/256.png" "$work/512.png"
/usr/bin/convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" icon.ico
