#!/usr/bin/env bash
# End-to-end import: upload_pictures of COUNT JPEGs (6000 x 4000, photo-like, quality 90) with the
# 400 x 200 RGBA watermark, through the command harness as the page would call it, into a gallery
# made with create_gallery in a settings home of its own. Medians of RUNS imports (hyperfine), each
# into a fresh gallery; the references, measured in the same run on the same picture: COUNT times
# our thumbnail job (vellomar-thumb, one process per picture) and COUNT times vipsthumbnail, and
# the copy of the files alone (cp), which is the part of the import that is not thumbnail work.
# Peak memory of one more import with /usr/bin/time -v.
#   bench/imaging/import.sh [BUILD] [RUNS] [COUNT]   BUILD defaults to build/ under the project,
#                                                      RUNS to 3, COUNT to 100
#   WATERMARK=FILE                                     another watermark file
# The pictures are copies of the benchmark photo under their own names: the work of a job does not
# depend on the pictures differing. They have just been written, so every read hits the page cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build}"
runs="${2:-3}"
count="${3:-100}"
invoke="$build/src/lib/vellomar-invoke"
thumb="$build/bench/imaging/vellomar-thumb"
if [ ! -x "$invoke" ] || [ ! -x "$thumb" ]; then
  cmake --build "$build" --target vellomar-invoke vellomar-thumb
fi
data="$build/bench-imaging-data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/bench/imaging/make-inputs.sh" "$data"
photo="$data/photo-6000x4000.jpg"
wm="${WATERMARK:-$data/watermark-400x200.png}"

mkdir -p "$work/pictures" "$work/galleries" "$work/home/com.brannock.vellomar"
for i in $(seq -f %04g 1 "$count"); do
  cp "$photo" "$work/pictures/IMG_$i.jpg"
done
export XDG_DATA_HOME="$work/home"
python3 - "$work" "$wm" "$count" <<'PY'
import glob, json, sys
work, watermark, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
owner = {"name": "", "companyName": "", "address": "", "email": "", "logoPath": "", "watermarkPath": watermark}
with open(f"{work}/home/com.brannock.vellomar/.vellomar.dat", "w") as f:
    json.dump({"settings": {"localRootFolder": f"{work}/galleries", "owner": owner}}, f)
paths = sorted(glob.glob(f"{work}/pictures/*.jpg"))
assert len(paths) == count
json.dump(paths, open(f"{work}/paths.json", "w"))
PY

# Each import goes into a gallery of its own, made (and the one before removed) outside the timing.
cat >"$work/prepare.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
rm -rf "$work/galleries"/* "$work/copies"
answer=\$("$invoke" create_gallery '{"request":{"name":"Bench","isPublic":true,"shouldSync":false}}')
python3 -c 'import json, sys; print(json.dumps({"galleryId": json.loads(sys.argv[1])["id"], "filePaths": json.load(open(sys.argv[2]))}))' \
  "\$answer" "$work/paths.json" >"$work/args.json"
EOF
cat >"$work/import.sh" <<EOF
#!/usr/bin/env bash
exec "$invoke" upload_pictures "\$(cat "$work/args.json")" >"$work/answer.json"
EOF
chmod +x "$work/prepare.sh" "$work/import.sh"

hyperfine --style none --runs "$runs" --prepare "$work/prepare.sh" --export-json "$work/import.json" \
  -n import "$work/import.sh" \
  -n copy "mkdir $work/copies && cp $work/pictures/*.jpg $work/copies/" >/dev/null
hyperfine --style none --warmup 2 --runs 10 --export-json "$work/single.json" \
  -n ours "$thumb $photo $work/ours.jpg $wm" \
  -n vipsthumbnail "vipsthumbnail $photo -s 800x800 -o $work/vips.jpg" >/dev/null
python3 - "$work/answer.json" "$count" <<'PY'
import json, sys
pictures = json.load(open(sys.argv[1]))
assert len(pictures) == int(sys.argv[2]), "the import did not answer one picture per file"
PY
"$work/prepare.sh"
/usr/bin/time -v "$work/import.sh" 2>"$work/import.time"
[ "$(find "$work/galleries" -path '*/thumbnails/*.jpg' -size +0 | wc -l)" -eq "$count" ]

python3 - "$work" "$count" "$(basename "$wm")" <<'PY'
import json, re, sys
work, count, watermark = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(f"{work}/{name}.json"))["results"]}
imp, single = medians("import"), medians("single")
total = imp["import"]
rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(f"{work}/import.time").read()).group(1)) / 1024
print(f"\nimport of {count} JPEGs 6000 x 4000 (q90, watermark {watermark}) through vellomar-invoke upload_pictures:")
print(f"  total {total:.2f} s, {total / count * 1000:.1f} ms per picture, peak {rss:.1f} MiB")
print(f"  against {count} x our thumbnail job ({single['ours'] * 1000:.1f} ms each): ratio {total / (count * single['ours']):.2f}")
print(f"  against {count} x vipsthumbnail ({single['vipsthumbnail'] * 1000:.1f} ms each): ratio {total / (count * single['vipsthumbnail']):.2f}")
print(f"  copying the {count} files alone (cp): {imp['copy']:.2f} s, {imp['copy'] / total * 100:.0f}% of the import")
PY
