#!/usr/bin/env bash
# Renders the window and bundle icons and the page's raster logo from
# ui/public/logo.svg. The outputs are committed; run this after changing the logo.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
svg="$root/ui/public/logo.svg"
out="$root/icons"

render() { rsvg-convert --width "$1" --height "$1" "$svg" --output "$2"; }

render 32 "$out/32x32.png"
render 128 "$out/128x128.png"
render 256 "$out/128x128@2x.png"
render 512 "$root/ui/public/logo.png"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 64 256; do render "$size" "$tmp/$size.png"; done
convert "$tmp"/16.png "$tmp"/24.png "$tmp"/32.png "$tmp"/48.png "$tmp"/64.png "$tmp"/256.png "$out/icon.ico"
