#!/usr/bin/env bash
# Image pipeline benchmark: our thumbnail job against vipsthumbnail and ImageMagick on the same inputs,
# medians of several runs (hyperfine) printed as ratios, peak memory (/usr/bin/time -v), and the PSNR
# of JPEG shrink-on-load against the full decode; then the import of 100 JPEGs end to end (import.sh).
#   bench/imaging/run.sh [BUILD] [RUNS]     BUILD defaults to build/ under the project, RUNS to 10
# Needs the bench targets: cmake --build BUILD --target vellomar-thumb vellomar-invoke
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build}"
runs="${2:-10}"
thumb="$build/bench/imaging/vellomar-thumb"
[ -x "$thumb" ] || cmake --build "$build" --target vellomar-thumb
data="$build/bench-imaging-data"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The real ImageMagick: /usr/bin/convert (a machine may put a stand-in earlier on PATH).
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=$(command -v convert)

"$root/bench/imaging/make-inputs.sh" "$data"
wm="$data/watermark-400x200.png"

printf '\n%-22s %10s %14s %10s %12s %12s %10s\n' input "ours ms" "vipsthumb ms" "convert ms" "ours/vips" "ours/convert" "ours MiB"
for input in photo-6000x4000.jpg portrait-6000x4000-o6.jpg photo-3000x2000.png photo-640x480.jpg; do
  src="$data/$input"
  ext="${input##*.}"
  hyperfine --style none --warmup 2 --runs "$runs" --export-json "$out/$input.json" \
    -n ours "$thumb $src $out/ours.$ext $wm" \
    -n vipsthumbnail "vipsthumbnail $src -s 800x800 -o $out/vips.$ext" \
    -n convert "$convert_bin $src -filter Lanczos -resize 800x800 $out/im.$ext" >/dev/null
  for tool in ours vipsthumbnail convert; do
    case $tool in
      ours) cmd=("$thumb" "$src" "$out/ours.$ext" "$wm") ;;
      vipsthumbnail) cmd=(vipsthumbnail "$src" -s 800x800 -o "$out/vips.$ext") ;;
      convert) cmd=("$convert_bin" "$src" -filter Lanczos -resize 800x800 "$out/im.$ext") ;;
    esac
    /usr/bin/time -v "${cmd[@]}" 2>"$out/$input.$tool.time" >/dev/null
  done
  python3 - "$out/$input.json" "$input" "$out/$input" <<'PY'
import json, re, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
med = {k: v["median"] * 1000 for k, v in results.items()}
def rss(tool):
    text = open(f"{sys.argv[3]}.{tool}.time").read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
print(f"{sys.argv[2]:<22} {med['ours']:10.1f} {med['vipsthumbnail']:14.1f} {med['convert']:10.1f} "
      f"{med['ours'] / med['vipsthumbnail']:12.2f} {med['ours'] / med['convert']:12.2f} {rss('ours'):10.1f}")
print(f"{'':<22} peak MiB: ours {rss('ours'):.1f}, vipsthumbnail {rss('vipsthumbnail'):.1f}, convert {rss('convert'):.1f}")
PY
done

# Shrink-on-load (factor 2 for 6000 x 4000 -> 800 x 533) against the full decode, both without watermark.
big="$data/photo-6000x4000.jpg"
"$thumb" "$big" "$out/fast.png"
"$thumb" --no-shrink-on-load "$big" "$out/full.png"
vips subtract "$out/fast.png" "$out/full.png" "$out/d.v"
vips multiply "$out/d.v" "$out/d.v" "$out/sq.v"
mse=$(vips avg "$out/sq.v")
python3 -c "import math,sys; m=float(sys.argv[1]); print('shrink-on-load PSNR against full decode: %s dB (MSE %.4f)' % ('inf' if m == 0 else '%.2f' % (10*math.log10(255*255/m)), m))" "$mse"
hyperfine --style none --warmup 2 --runs "$runs" --export-json "$out/shrink.json" \
  -n shrink "$thumb $big $out/fast.jpg $wm" -n full "$thumb --no-shrink-on-load $big $out/full.jpg $wm" >/dev/null
python3 -c "
import json,sys
r={x['command']:x['median']*1000 for x in json.load(open(sys.argv[1]))['results']}
print('24 MP JPEG median: with shrink-on-load %.1f ms, full decode %.1f ms' % (r['shrink'], r['full']))" "$out/shrink.json"
/usr/bin/time -v "$thumb" --no-shrink-on-load "$big" "$out/full.jpg" "$wm" 2>"$out/full.time" >/dev/null
echo "full-decode peak MiB: $(awk -F': ' '/Maximum resident/ {printf "%.1f", $2/1024}' "$out/full.time")"

# The end-to-end import of 100 such JPEGs through the command harness (an import takes seconds, so
# at most three of them).
"$root/bench/imaging/import.sh" "$build" "$(( runs < 3 ? runs : 3 ))"
