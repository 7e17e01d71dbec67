#!/bin/sh
# Renders the vector sources in assets/src into the PNGs the program loads:
# every icon at 20 px plus "@2x" at 40 px, the logo, and the tray's .ico; and
# the logo into the hicolor icon theme that the desktop entry names (data/).
# Needs rsvg-convert (librsvg2-bin) and ImageMagick; the results are committed
# so that a build needs neither.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/assets/src"
icons="$root/assets/icons"
images="$root/assets/images"
mkdir -p "$icons" "$images"

for svg in "$src"/*.svg; do
    name=$(basename "$svg" .svg)
    [ "$name" = lumidraw ] && continue
    rsvg-convert -w 20 -h 20 "$svg" -o "$icons/$name.png"
    rsvg-convert -w 40 -h 40 "$svg" -o "$icons/$name@2x.png"
done

rsvg-convert -w 64 -h 64 "$src/lumidraw.svg" -o "$images/lumidraw.png"
rsvg-convert -w 128 -h 128 "$src/lumidraw.svg" -o "$images/lumidraw@2x.png"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 20 24 32 40 48 64 128 256; do
    rsvg-convert -w $size -h $size "$src/lumidraw.svg" -o "$tmp/$size.png"
done
convert "$tmp/16.png" "$tmp/20.png" "$tmp/24.png" "$tmp/32.png" "$tmp/40.png" "$tmp/48.png" \
    "$tmp/64.png" "$tmp/128.png" "$tmp/256.png" "$images/lumidraw.ico"
app_id=io.github.lumidraw.Lumidraw
for size in 16 22 24 32 48 64 128 256; do
    dir="$root/data/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert -w $size -h $size "$src/lumidraw.svg" -o "$dir/$app_id.png"
done
mkdir -p "$root/data/icons/hicolor/scalable/apps"
cp "$src/lumidraw.svg" "$root/data/icons/hicolor/scalable/apps/$app_id.svg"
echo "Rendered $(ls "$icons" | wc -l) icon files and the logo into assets/"
