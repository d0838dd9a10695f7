#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60) from the
# seed corpus; fails on any crash, leak, sanitizer report or timeout.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
cmake --workflow --preset fuzz >/dev/null
"$build/make_fixtures" seeds "$build/seeds"
mkdir -p "$build/artifacts"
for target in fuzz_package fuzz_scan; do
  corpus=$build/corpus-$target
  mkdir -p "$corpus"
  cp -n "$build"/seeds/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/fuzz/package.dict" -artifact_prefix="$build/artifacts/$target-" \
    -print_final_stats=1 "$corpus" 2>"$build/$target.log" || {
      tail -n 60 "$build/$target.log"
      echo "$target failed; the input is in $build/artifacts/"
      exit 1
    }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
done
