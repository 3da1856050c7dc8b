#!/usr/bin/env bash
# Decompression bombs within the 512 MiB limit: our thumbnail job against vipsthumbnail on the same
# input, measured in the same run. Medians of RUNS runs (hyperfine) and peak memory (/usr/bin/time -v),
# each printed with its ratio to vipsthumbnail's:
#   WebP 13000 x 13000 lossless (libvips' encoder, one colour: 6.7 KB), lossy (quality 5), and lossless
#     without a palette (42 bytes, hand-written: libwebp then holds the whole frame, whoever asks);
#   a grey PNG watermark of 20000 x 20000 (0.39 MB) on a 6000 x 4000 JPEG: the first picture of an
#     import (the watermark scaled for its size), and each picture of an import of 10 of one size
#     (the scaled watermark kept), against vipsthumbnail scaling the same watermark file to 200 wide;
# then WebP shrink-on-load against the full decode (PSNR, factors 2 and 8, lossy and lossless), and
# the import of 10 pictures with that watermark through vellomar-invoke upload_pictures (import.sh).
#   bench/imaging/hostile.sh [BUILD] [RUNS]     BUILD defaults to build/ under the project, RUNS to 3
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build}"
runs="${2:-3}"
thumb="$build/bench/imaging/vellomar-thumb"
[ -x "$thumb" ] || cmake --build "$build" --target vellomar-thumb
data="$build/bench-imaging-data"
bombs="$data/hostile"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$bombs"

"$root/bench/imaging/make-inputs.sh" "$data"
photo="$data/photo-6000x4000.jpg"
wm="$bombs/watermark-grey-20000x20000.png"
if [ ! -s "$bombs/webp-lossless-13000.webp" ] || [ ! -s "$bombs/webp-lossy-13000.webp" ]; then
  vips black "$out/black.v" 13000 13000 --bands 3
  vips webpsave "$out/black.v" "$bombs/webp-lossless-13000.webp" --lossless --strip
  vips webpsave "$out/black.v" "$bombs/webp-lossy-13000.webp" --Q 5 --strip
  rm -f "$out/black.v"
fi
if [ ! -s "$wm" ]; then
  vips black "$out/grey.v" 20000 20000
  vips pngsave "$out/grey.v" "$wm" --compression 9 --strip
  rm -f "$out/grey.v"
fi
# One colour, no transform: every pixel costs no bits, and libwebp keeps 4 bytes per pixel.
python3 - "$bombs/webp-nopalette-13000.webp" <<'PY'
import struct, sys
bits = bytearray(); acc = count = 0
def put(v, n):
    global acc, count
    acc |= v << count; count += n
    while count >= 8:
        bits.append(acc & 0xff); acc >>= 8; count -= 8
put(0x2f, 8); put(12999, 14); put(12999, 14); put(0, 1); put(0, 3)
put(0, 1); put(0, 1); put(0, 1)  # no transform, no colour cache, no meta prefix codes
for symbol in (80, 40, 120, 255, 0):
    put(1, 1); put(0, 1); put(1, 1); put(symbol, 8)
if count:
    bits.append(acc & 0xff)
size = len(bits)
if size % 2:
    bits.append(0)
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", 12 + len(bits)) + b"WEBPVP8L" + struct.pack("<I", size) + bits)
PY

# NAME OURS-COMMAND -- VIPS-COMMAND [PER]: medians and peaks, OURS divided by PER (pictures per run).
measure() {
  local name=$1 per=1; shift
  local ours=() vips=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  while [ $# -gt 0 ] && [ "$1" != --per ]; do vips+=("$1"); shift; done
  [ $# -gt 0 ] && per=$2
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$out/$name.json" \
    -n ours "${ours[*]}" -n vipsthumbnail "${vips[*]}" >/dev/null
  /usr/bin/time -v "${ours[@]}" 2>"$out/$name.ours.time" >/dev/null
  /usr/bin/time -v "${vips[@]}" 2>"$out/$name.vips.time" >/dev/null
  python3 - "$out" "$name" "$per" <<'PY'
import json, re, sys
out, name, per = sys.argv[1], sys.argv[2], int(sys.argv[3])
med = {r["command"]: r["median"] * 1000 for r in json.load(open(f"{out}/{name}.json"))["results"]}
def rss(tool):
    text = open(f"{out}/{name}.{tool}.time").read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
ours, vips = med["ours"] / per, med["vipsthumbnail"]
print(f"{name:<34} {ours:9.0f} {vips:9.0f} {ours / vips:7.2f}   {rss('ours'):8.0f} {rss('vips'):8.0f} {rss('ours') / rss('vips'):7.2f}")
PY
}

printf '\n%-34s %9s %9s %7s   %8s %8s %7s\n' case "ours ms" "vips ms" ratio "ours MiB" "vips MiB" ratio
for kind in lossless lossy nopalette; do
  src="$bombs/webp-$kind-13000.webp"
  measure "webp-$kind-13000" "$thumb" "$src" "$out/ours.png" -- vipsthumbnail "$src" -s 800x800 -o "$out/vips.png"
done
measure "watermark-bomb-first-picture" "$thumb" "$photo" "$out/ours.jpg" "$wm" \
  -- vipsthumbnail "$wm" -s 200x -o "$out/wm.png"
measure "watermark-bomb-per-picture-of-10" "$thumb" --repeat 10 "$photo" "$out/ours.jpg" "$wm" \
  -- vipsthumbnail "$wm" -s 200x -o "$out/wm.png" --per 10
measure "no-watermark-same-picture" "$thumb" "$photo" "$out/ours.jpg" \
  -- vipsthumbnail "$photo" -s 800x800 -o "$out/vips.jpg"

# WebP shrink-on-load against the full decode, without watermark: factor 2 on 6000 x 4000 and
# factor 8 on 13200 x 8800 (the photo enlarged, with grain added back).
psnr() { # A B: PSNR of two 8-bit pictures of one size
  vips subtract "$1" "$2" "$out/d.v"
  vips multiply "$out/d.v" "$out/d.v" "$out/sq.v"
  python3 -c "import math,sys; m=float(sys.argv[1]); print('inf' if m == 0 else '%.1f' % (10*math.log10(255*255/m)))" \
    "$(vips avg "$out/sq.v")"
}
if [ ! -s "$bombs/photo-13200x8800.v" ]; then
  vips resize "$photo" "$out/big.v" 2.2
  vips gaussnoise "$out/n.v" 13200 8800 --sigma 6 --mean 0
  vips bandjoin "$out/n.v $out/n.v $out/n.v" "$out/n3.v"
  vips add "$out/big.v" "$out/n3.v" "$out/sum.v"
  vips cast "$out/sum.v" "$bombs/photo-13200x8800.v" uchar
  rm -f "$out"/*.v
fi
echo
for base in "$photo" "$bombs/photo-13200x8800.v"; do
  for mode in lossy lossless; do
    src="$out/shrink-$mode.webp"
    if [ "$mode" = lossy ]; then vips webpsave "$base" "$src" --Q 90 --strip; else vips webpsave "$base" "$src" --lossless --strip; fi
    "$thumb" "$src" "$out/fast.png"
    "$thumb" --no-shrink-on-load "$src" "$out/full.png"
    echo "WebP shrink-on-load, $(vipsheader -f width "$src") x $(vipsheader -f height "$src") $mode:" \
      "PSNR against the full decode $(psnr "$out/fast.png" "$out/full.png") dB"
  done
done

WATERMARK="$wm" "$root/bench/imaging/import.sh" "$build" "$runs" 10
