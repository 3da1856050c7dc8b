#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (C++ and page).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELLOMAR_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

# The build installs the page's packages (npm ci) when they are missing or older than the lock file,
# and builds the page itself into "$build/page": an empty VELLOMAR_PAGE_DIR undoes a prebuilt page
# that an earlier configure of this build folder may have set.
cmake -S "$root" -B "$build" -G Ninja -DVELLOMAR_WERROR=ON -DVELLOMAR_PAGE_DIR=
cmake --build "$build"

# The C++ layout (.clang-format): a file that differs fails the run.
"$root/scripts/format.sh" --check
# The page: lint and formatting, unit tests on jsdom, then end-to-end tests in the real window.
(cd "$root/ui" && npm run lint && npm run format:check)
# The build above made the page: its script stays within its size budget.
(cd "$root/ui" && npm run budget -- "$build/page")
(cd "$root/ui" && npm test)
(cd "$root/ui" && VELLOMAR_APP="$build/src/app/vellomar" npm run e2e)
# A short bounded fuzzing run of the image decoders; a crash fails the run.
FUZZ_SECONDS="${FUZZ_SECONDS:-15}" "$root/scripts/fuzz.sh" "$build/fuzz"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600

