#!/usr/bin/env bash
# Formats the tracked C++ files by the rules in .clang-format.
#   scripts/format.sh            rewrites the files that differ
#   scripts/format.sh --check    changes nothing; prints each difference and fails when there is one
# The rules were measured with Debian 12's clang-format (version 14); another version formats some
# constructs differently, so CLANG_FORMAT may name the binary to use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
clang_format="${CLANG_FORMAT:-clang-format}"

case "${1:-}" in
  "") mode=(-i) ;;
  --check) mode=(--dry-run -Werror) ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

version=$("$clang_format" --version)
[[ "$version" =~ version\ 14\. ]] || echo "format.sh: the rules were chosen with clang-format 14, this is: $version" >&2

cd "$root"
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp')
"$clang_format" --style=file "${mode[@]}" -- "${files[@]}"
