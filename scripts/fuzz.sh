#!/usr/bin/env bash
# Builds the image pipeline's libFuzzer targets with clang 19 into a build folder of their own and runs
# each one for a bounded time; exits non-zero when a target crashes (its input is kept as
# BUILD/crash-TARGET-*).
#   scripts/fuzz.sh [BUILD]        BUILD defaults to build/fuzz under the project
#   FUZZ_SECONDS=20                time per target
# New inputs found while fuzzing go to a scratch folder; the committed corpus (fuzz/corpus) stays small.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-20}"

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build "$build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for target in headers farbfeld qoi watermark; do
  mkdir -p "$scratch/$target"
  # libvips and ImageMagick keep process-wide state that LeakSanitizer would report at exit.
  leaks=1
  [ "$target" = watermark ] && leaks=0
  echo "fuzz: $target for ${seconds}s"
  if ! ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$build/fuzz_$target" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
    "$scratch/$target" "$root/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1; then
    echo "fuzz: $target FAILED (log: $build/fuzz-$target.log)"
    tail -n 40 "$build/fuzz-$target.log"
    failed=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/fuzz-$target.log" | tail -n 1 || true
  fi
done
exit "$failed"
