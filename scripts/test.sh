#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (C++ and page).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELLOMAR_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
if [ -f "$root/ui/package-lock.json" ]; then
  (cd "$root/ui" && npm ci --no-audit --no-fund)
fi

cmake -S "$root" -B "$build" -G Ninja -DVELLOMAR_WERROR=ON
cmake --build "$build"

if [ -f "$root/ui/package.json" ] && grep -q '"test"' "$root/ui/package.json"; then
  (cd "$root/ui" && npm test)
fi
# A short bounded fuzzing run of the image decoders; a crash fails the run.
FUZZ_SECONDS="${FUZZ_SECONDS:-15}" "$root/scripts/fuzz.sh" "$build/fuzz"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600

