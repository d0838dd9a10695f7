#!/usr/bin/env bash
# Runs the static Linux programs that scripts/cross-linux.sh builds
# (build/linux-ARCH/s3unpack; the aarch64 one under qemu-aarch64-static) and
# the native program of the test build (build/test) on the same packages,
# made by the fixture builder: the demo package, the fuzz seeds (each layout
# and each broken form the tests know), the demo again over the files it
# wrote, and a package that does not exist. Fails unless each static program
# prints the native program's report and exit status, and writes the same
# files, byte for byte.
#   scripts/compare-static.sh [ARCH...]    (x86_64, aarch64; default both)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
[ $# -gt 0 ] || set -- x86_64 aarch64
work=$root/build/compare-static

# The native program and the fixture builder, as the test build has them.
if ! { cmake --preset test >/dev/null &&
       cmake --build --preset test --target s3unpack make_fixtures --parallel 4 >/dev/null; }; then
  echo "compare: FAILED (the native build, build/test)"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/packages"
if ! { build/test/make_fixtures demo "$work/packages/demo.Sims3Pack" &&
       build/test/make_fixtures seeds "$work/packages/seeds"; }; then
  echo "compare: FAILED (the fixture builder)"
  exit 1
fi
cd "$work" || exit 1
packages=(packages/demo.Sims3Pack packages/seeds/* packages/demo.Sims3Pack packages/missing.Sims3Pack)

# run NAME PROGRAM...: runs PROGRAM on the packages in the fresh folder NAME,
# with its report in NAME.report and its exit status in NAME.status.
run() {
  local name=$1
  shift
  mkdir "$name" && (cd "$name" && "$@" "${packages[@]/#/../}" >"../$name.report")
  echo $? >"$name.status"
}

run native "$root/build/test/s3unpack"
# The comparison means something only where the native run unpacked the
# demo's files and reported every package.
if [ "$(grep -c 'success!$' native.report)" -lt 6 ] || ! grep -q '^Couldn.t stat' native.report; then
  echo "compare: FAILED (the native report is not the one of these packages)"
  cat native.report
  exit 1
fi

failed=0
for arch; do
  program=$root/build/linux-$arch/s3unpack
  case $arch in
    x86_64) runner=() ;;
    aarch64) runner=(qemu-aarch64-static) ;;
    *) echo "$arch: no such static build (x86_64 or aarch64)"; failed=1; continue ;;
  esac
  if [ ! -x "$program" ]; then
    echo "$arch: FAILED ($program is missing: run scripts/cross-linux.sh)"
    failed=1
    continue
  fi
  if [ ${#runner[@]} -gt 0 ] && ! command -v "${runner[0]}" >/dev/null; then
    echo "$arch: FAILED (${runner[0]} is not installed: Debian package qemu-user-static)"
    failed=1
    continue
  fi
  run "$arch" "${runner[@]}" "$program"
  if ! cmp -s native.status "$arch.status"; then
    echo "$arch: FAILED (exit status $(cat "$arch.status"), native $(cat native.status))"
    failed=1
  elif ! diff -u native.report "$arch.report"; then
    echo "$arch: FAILED (the report differs from the native one, above)"
    failed=1
  elif ! diff -r --no-dereference native "$arch"; then
    echo "$arch: FAILED (the files written differ from the native ones, above)"
    failed=1
  else
    echo "$arch: $program${runner:+ under ${runner[0]}} gives the native report" \
      "($(wc -l <native.report) lines) and files ($(find native -type f | wc -l)), byte for byte"
  fi
done
exit "$failed"
