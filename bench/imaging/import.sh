#!/usr/bin/env bash
# End-to-end import: upload_pictures of COUNT JPEGs (6000 x 4000, photo-like, quality 90) with the
# 400 x 200 RGBA watermark, through the command harness as the page would call it, into a gallery
# made with create_gallery in a settings home of its own. Medians of RUNS imports (hyperfine), each
# into a fresh gallery; the references, measured in the same run on the same picture: COUNT times
# our thumbnail job (vellomar-thumb, one process per picture) and COUNT times vipsthumbnail, and
# the copy of the files alone (cp), which is the part of the import that is not thumbnail work.
# Then the same import with its thumbnails made ahead and made one file at a time (vellomar-import,
# the import with a stand-in for the shell, both ways), and the hand script that copies the files
# with cp and makes their thumbnails with eight vipsthumbnail processes of one thread each. Peak
# memory and processors used of each with /usr/bin/time -v.
#   bench/imaging/import.sh [BUILD] [RUNS] [COUNT]   BUILD defaults to build/ under the project,
#                                                      RUNS to 3, COUNT to 100
#   WATERMARK=FILE                                     another watermark file
#   TUNABLES=SETTINGS                                  the import once more with GLIBC_TUNABLES=SETTINGS
# The pictures are copies of the benchmark photo under their own names: the work of a job does not
# depend on the pictures differing. They have just been written, so every read hits the page cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build}"
runs="${2:-3}"
count="${3:-100}"
invoke="$build/src/app/vellomar-invoke"
thumb="$build/bench/imaging/vellomar-thumb"
driver="$build/bench/imaging/vellomar-import"
if [ ! -x "$invoke" ] || [ ! -x "$thumb" ] || [ ! -x "$driver" ]; then
  cmake --build "$build" --target vellomar-invoke vellomar-thumb vellomar-import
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
open(f"{work}/paths.txt", "w").write("".join(p + "\n" for p in paths))
PY

# Each import goes into a gallery of its own, made (and the one before removed) outside the timing.
cat >"$work/prepare.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
rm -rf "$work/galleries"/* "$work/copies" "$work/hand"
answer=\$("$invoke" create_gallery '{"request":{"name":"Bench","isPublic":true,"shouldSync":false}}')
python3 -c 'import json, sys; print(json.dumps({"galleryId": json.loads(sys.argv[1])["id"], "filePaths": json.load(open(sys.argv[2]))}))' \
  "\$answer" "$work/paths.json" >"$work/args.json"
python3 -c 'import json, sys; print(json.loads(sys.argv[1])["id"])' "\$answer" >"$work/gallery-id"
mkdir -p "$work/hand/copies" "$work/hand/thumbnails"
EOF
cat >"$work/import.sh" <<EOF
#!/usr/bin/env bash
exec "$invoke" upload_pictures "\$(cat "$work/args.json")" >"$work/answer.json"
EOF
cat >"$work/driver.sh" <<EOF
#!/usr/bin/env bash
exec "$driver" "\$1" "$work/galleries" "\$(cat "$work/gallery-id")" "$wm" "$work/paths.txt" >/dev/null
EOF
cat >"$work/hand.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
cp "$work"/pictures/*.jpg "$work/hand/copies/"
printf '%s\n' "$work"/pictures/*.jpg | VIPS_CONCURRENCY=1 xargs -P8 -n13 vipsthumbnail -s 800x800 -o "$work/hand/thumbnails/%s.jpg"
EOF
chmod +x "$work/prepare.sh" "$work/import.sh" "$work/driver.sh" "$work/hand.sh"
tuned=()
if [ -n "${TUNABLES:-}" ]; then
  tuned=(-n tuned "GLIBC_TUNABLES=$TUNABLES $work/import.sh")
fi

hyperfine --style none --runs "$runs" --prepare "$work/prepare.sh" --export-json "$work/import.json" \
  -n import "$work/import.sh" \
  "${tuned[@]}" \
  -n ahead "$work/driver.sh ahead" \
  -n one-at-a-time "$work/driver.sh one-at-a-time" \
  -n hand "$work/hand.sh" \
  -n copy "mkdir $work/copies && cp $work/pictures/*.jpg $work/copies/" >/dev/null
hyperfine --style none --warmup 2 --runs 10 --export-json "$work/single.json" \
  -n ours "$thumb $photo $work/ours.jpg $wm" \
  -n vipsthumbnail "vipsthumbnail $photo -s 800x800 -o $work/vips.jpg" >/dev/null

peak() { # NAME COMMAND...
  local name=$1
  shift
  "$work/prepare.sh"
  /usr/bin/time -v "$@" 2>"$work/$name.time"
}
thumbnails_made() {
  [ "$(find "$1" -name '*.jpg' -size +0 | wc -l)" -eq "$count" ]
}
peak import "$work/import.sh"
thumbnails_made "$work/galleries"/*/thumbnails
python3 - "$work/answer.json" "$count" <<'PY'
import json, sys
pictures = json.load(open(sys.argv[1]))
assert len(pictures) == int(sys.argv[2]), "the import did not answer one picture per file"
PY
if [ -n "${TUNABLES:-}" ]; then
  peak tuned env "GLIBC_TUNABLES=$TUNABLES" "$work/import.sh"
fi
peak ahead "$work/driver.sh" ahead
thumbnails_made "$work/galleries"/*/thumbnails
peak one-at-a-time "$work/driver.sh" one-at-a-time
thumbnails_made "$work/galleries"/*/thumbnails
peak hand "$work/hand.sh"
thumbnails_made "$work/hand/thumbnails"

python3 - "$work" "$count" "$(basename "$wm")" "${TUNABLES:-}" <<'PY'
import json, os, re, sys
work, count, watermark, tunables = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(f"{work}/{name}.json"))["results"]}
def measured(name, what):
    return re.search(what + r": (\d+)", open(f"{work}/{name}.time").read()).group(1)
def peak(name):
    return int(measured(name, r"Maximum resident set size \(kbytes\)")) / 1024
def cores(name):
    return int(measured(name, r"Percent of CPU this job got")) / 100
imp, single = medians("import"), medians("single")
total = imp["import"]
print(f"\nimport of {count} JPEGs 6000 x 4000 (q90, watermark {watermark}) through vellomar-invoke upload_pictures:")
print(f"  total {total:.2f} s, {total / count * 1000:.1f} ms per picture, peak {peak('import'):.1f} MiB")
print(f"  against {count} x our thumbnail job ({single['ours'] * 1000:.1f} ms each): ratio {total / (count * single['ours']):.2f}")
print(f"  against {count} x vipsthumbnail ({single['vipsthumbnail'] * 1000:.1f} ms each): ratio {total / (count * single['vipsthumbnail']):.2f}")
print(f"  copying the {count} files alone (cp): {imp['copy']:.2f} s, {imp['copy'] / total * 100:.0f}% of the import")
print(f"\nthumbnails made ahead against one file at a time and against the hand script ({len(os.sched_getaffinity(0))} processors):")
rows = [("import (vellomar-invoke)", "import"), ("ahead (vellomar-import)", "ahead"),
        ("one at a time (vellomar-import)", "one-at-a-time"), ("hand script (cp, xargs -P8 vipsthumbnail)", "hand")]
if tunables:
    rows.insert(1, (f"import, GLIBC_TUNABLES={tunables}", "tuned"))
for label, name in rows:
    print(f"  {label:<48} {imp[name]:6.2f} s  peak {peak(name):6.1f} MiB  {cores(name):4.1f} processors")
print(f"  one at a time / ahead: {imp['one-at-a-time'] / imp['ahead']:.2f}")
print(f"  import / hand script: {total / imp['hand']:.2f}")
PY
