#!/usr/bin/env bash
# Writes the benchmark's inputs into DIR (kept between runs: generating the 24 MP picture takes a while):
#   photo-6000x4000.jpg  photo-like content (multi-scale noise, cell edges, grain), quality 90, 4:2:0
#   photo-3000x2000.png  the same kind of content, PNG
#   photo-640x480.jpg    small JPEG, quality 90
#   portrait-6000x4000-o6.jpg  the 24 MP JPEG with an EXIF block whose orientation (6) turns it upright
#   watermark-400x200.png  RGBA, white with a varying alpha
set -euo pipefail
dir=$1
mkdir -p "$dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

photo() { # WIDTH HEIGHT SEED OUT
  local w=$1 h=$2 seed=$3 out=$4 c
  for c in 0 1 2; do
    vips perlin "$tmp/a$c.v" "$w" "$h" --cell-size $((w / 9)) --seed $((seed + c))
    vips perlin "$tmp/b$c.v" "$w" "$h" --cell-size $((w / 66 + 1)) --seed $((seed + 10 + c))
    vips perlin "$tmp/c$c.v" "$w" "$h" --cell-size 11 --seed $((seed + 20 + c))
    vips worley "$tmp/w$c.v" "$w" "$h" --cell-size $((w / 20 + 1)) --seed $((seed + 30 + c))
    vips gaussnoise "$tmp/n$c.v" "$w" "$h" --sigma 6 --mean 0 --seed $((seed + 40 + c))
    vips linear "$tmp/a$c.v" "$tmp/a2$c.v" 150 128
    vips linear "$tmp/b$c.v" "$tmp/b2$c.v" 60 0
    vips linear "$tmp/c$c.v" "$tmp/c2$c.v" 25 0
    vips linear "$tmp/w$c.v" "$tmp/w2$c.v" -- 0.12 -20
    vips sum "$tmp/a2$c.v $tmp/b2$c.v $tmp/c2$c.v $tmp/w2$c.v $tmp/n$c.v" "$tmp/s$c.v"
  done
  vips bandjoin "$tmp/s0.v $tmp/s1.v $tmp/s2.v" "$tmp/rgb.v"
  vips cast "$tmp/rgb.v" "$tmp/rgb8.v" uchar
  vips copy "$tmp/rgb8.v" "$out"
  rm -f "$tmp"/*.v
}

[ -s "$dir/photo-6000x4000.jpg" ] || photo 6000 4000 1 "$dir/photo-6000x4000.jpg[Q=90,subsample-mode=on,strip]"
[ -s "$dir/photo-3000x2000.png" ] || photo 3000 2000 101 "$dir/photo-3000x2000.png"
[ -s "$dir/photo-640x480.jpg" ] || photo 640 480 201 "$dir/photo-640x480.jpg[Q=90,subsample-mode=on,strip]"
if [ ! -s "$dir/portrait-6000x4000-o6.jpg" ]; then
  # The same pixels, with an EXIF block holding only the orientation tag put after the JFIF header:
  # a camera's portrait stored sideways.
  python3 - "$dir/photo-6000x4000.jpg" "$dir/portrait-6000x4000-o6.jpg" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 2
if data[2:4] == b"\xff\xe0":
    at = 4 + struct.unpack(">H", data[4:6])[0]
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack("<I", 0)
body = b"Exif\x00\x00" + tiff
open(sys.argv[2], "wb").write(data[:at] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + data[at:])
PY
fi
if [ ! -s "$dir/watermark-400x200.png" ]; then
  vips black "$tmp/k.v" 400 200 --bands 3
  vips linear "$tmp/k.v" "$tmp/white.v" 1 255
  vips sines "$tmp/s.v" 400 200 --hfreq 3 --vfreq 1
  vips linear "$tmp/s.v" "$tmp/alpha.v" 100 128
  vips bandjoin "$tmp/white.v $tmp/alpha.v" "$tmp/wm.v"
  vips cast "$tmp/wm.v" "$tmp/wm8.v" uchar
  vips copy "$tmp/wm8.v" "$dir/watermark-400x200.png"
fi
