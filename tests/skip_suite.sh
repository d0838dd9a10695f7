#!/usr/bin/env bash
# Reports a suite that cannot run here: skipped (exit 77), or failed in CI.
echo "skipped: $*"
if [ "${CI:-}" = true ]; then
  echo "CI requires this suite to run"
  exit 1
fi
exit 77
