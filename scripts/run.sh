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
cmake --build "$build" --target vellomar
exec "$build/src/app/vellomar"
