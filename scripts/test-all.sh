#!/usr/bin/env bash
# Builds and runs every test: the tests (with the Windows suite under Wine
# where MinGW-w64 and Wine are installed), the same tests against a sanitized
# build, the end-to-end and fault tests against the portable POSIX writer, the
# macOS cross builds (where npm is installed, to bring Zig), and a short fuzz
# run of each fuzz target (FUZZ_SECONDS, default 20).
set -uo pipefail
cd "$(dirname "$0")/.."
passed=0
failed=0
suite() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "=== $name FAILED"
  fi
}
suite "tests" cmake --workflow --preset test
suite "sanitized tests" cmake --workflow --preset sanitize
suite "portable build tests" cmake --workflow --preset portable
if command -v npm >/dev/null; then
  suite "macOS cross builds" scripts/cross-macos.sh
elif [ "${CI:-}" = true ]; then
  suite "macOS cross builds" sh -c 'echo "npm is not installed"; false'
else
  echo "=== macOS cross builds skipped: npm is not installed"
fi
if command -v clang++ >/dev/null; then
  suite "fuzzing" fuzz/run.sh "${FUZZ_SECONDS:-20}"
elif [ "${CI:-}" = true ]; then
  suite "fuzzing" sh -c 'echo "clang++ is not installed"; false'
else
  echo "=== fuzzing skipped: clang++ is not installed"
fi
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
