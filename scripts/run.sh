#!/usr/bin/env bash
# Installs what is missing, builds and starts the application (the build installs the page's
# packages itself).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELLOMAR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target vellomar
exec "$build/src/app/vellomar"
