#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELLOMAR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
if [ -f "$root/ui/package-lock.json" ]; then
  (cd "$root/ui" && npm ci --no-audit --no-fund)
fi
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build"
if [ -x "$build/src/lib/vellomar" ]; then
  exec "$build/src/lib/vellomar" "$@"
fi
# Until the window exists, the test suite's smoke run stands in for the application.
ctest --test-dir "$build" --output-on-failure
