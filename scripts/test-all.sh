#!/usr/bin/env bash
# Builds and runs every test: the tests (with the Windows suite under Wine
# where MinGW-w64 and Wine are installed), the same tests against a sanitized
# build (clang), the end-to-end and fault tests against the portable POSIX
# writer, the macOS cross builds and the static Linux builds (Zig, which npm
# brings), the static Linux programs against the native one (the aarch64 one
# under qemu-aarch64-static), the release archives, and a short fuzz run of
# each fuzz target (clang; FUZZ_SECONDS, default 20). A suite whose tool is
# missing is skipped, with the reason; under CI=true it fails instead.
set -uo pipefail
cd "$(dirname "$0")/.."
passed=0
failed=0
skipped=0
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
# run_unless NAME REASON -- COMMAND...: the suite NAME, unless there is a
# REASON (a missing tool) not to run it here.
run_unless() {
  local name=$1 reason=$2
  shift 3
  if [ -z "$reason" ]; then
    suite "$name" "$@"
  else
    echo "=== $name skipped: $reason"
    if [ "${CI:-}" = true ]; then
      echo "=== $name FAILED: CI requires this suite to run"
      failed=$((failed + 1))
    else
      skipped=$((skipped + 1))
    fi
  fi
}

# Why a tool is missing here, or nothing when it is not.
without_clang() {
  if ! command -v clang++ >/dev/null; then
    echo "clang++ is not installed (Debian package clang)"
  elif [ ! -f "$(clang++ -print-file-name="libclang_rt.asan-$(uname -m).a")" ]; then
    echo "clang's sanitizer runtime is not installed (Debian package libclang-rt-14-dev)"
  fi
}
without_zig() {
  if [ "$(uname -s)-$(uname -m)" != Linux-x86_64 ]; then
    echo "Zig comes from an npm package for x86-64 Linux only"
  elif ! command -v npm >/dev/null; then
    echo "npm, which brings Zig, is not installed (Debian packages nodejs and npm)"
  fi
}
without_qemu() {
  command -v qemu-aarch64-static >/dev/null ||
    echo "qemu-aarch64-static is not installed (Debian package qemu-user-static)"
}
without_mingw() {
  command -v x86_64-w64-mingw32-g++ >/dev/null ||
    echo "x86_64-w64-mingw32-g++ is not installed (Debian package g++-mingw-w64-x86-64)"
}
without_python() {
  command -v python3 >/dev/null || echo "python3 is not installed (Debian package python3)"
}
# The first reason of a list, or nothing.
first() {
  local reason
  for reason; do
    [ -n "$reason" ] && echo "$reason" && return
  done
}

clang=$(without_clang)
zig=$(without_zig)
suite "tests" cmake --workflow --preset test
run_unless "sanitized tests" "$clang" -- cmake --workflow --preset sanitize
suite "portable build tests" cmake --workflow --preset portable
run_unless "macOS cross builds" "$zig" -- scripts/cross-macos.sh
run_unless "static Linux builds" "$zig" -- scripts/cross-linux.sh
run_unless "static x86_64 program against the native one" "$zig" -- scripts/compare-static.sh x86_64
run_unless "static aarch64 program under qemu against the native one" \
  "$(first "$zig" "$(without_qemu)")" -- scripts/compare-static.sh aarch64
run_unless "release archives" "$(first "$zig" "$(without_mingw)" "$(without_python)")" -- scripts/release.sh
run_unless "fuzzing" "$clang" -- fuzz/run.sh "${FUZZ_SECONDS:-20}"
echo "suites: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
