#!/usr/bin/env bash
# Builds the static Linux programs on x86-64 Linux, for x86_64 and aarch64,
# with Zig's clang against the musl C library (cmake/zig-linux.cmake) and
# warnings as errors, into build/linux-x86_64/s3unpack and
# build/linux-aarch64/s3unpack, and checks that each is an ELF executable for
# its CPU that asks for no program interpreter and no shared library, and that
# `cmake --install` of each lays out the program, its man page and its
# documents, as the Linux tarball holds them. Zig comes from the npm registry:
# the first run installs it under build/zig. scripts/compare-static.sh then
# runs them against the native build.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
. scripts/zig.sh
if ! install_zig; then
  echo "static Linux builds: FAILED (no Zig)"
  exit 1
fi
if ! command -v readelf >/dev/null; then
  echo "static Linux builds: FAILED (readelf is not installed: Debian package binutils)"
  exit 1
fi

# check_static_elf ARCH FILE: whether FILE is a 64-bit ELF executable for
# ARCH (x86_64 or aarch64) with neither a program interpreter (PT_INTERP)
# nor a shared library it needs (DT_NEEDED). Prints what it found.
check_static_elf() {
  local file=$2 machine header found
  case $1 in
    x86_64) machine="Advanced Micro Devices X86-64" ;;  # readelf's names
    aarch64) machine=AArch64 ;;
  esac
  if ! header=$(readelf -hW "$file" 2>&1); then
    echo "not an ELF file: $header"
    return 1
  fi
  found=$(sed -n 's/^ *Class: *//p' <<<"$header")
  if [ "$found" != ELF64 ]; then
    echo "class ${found:-missing}, not ELF64"
    return 1
  fi
  found=$(sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p' <<<"$header")
  if [ "$found" != EXEC ] && [ "$found" != DYN ]; then
    echo "type ${found:-missing}, not an executable"
    return 1
  fi
  found=$(sed -n 's/^ *Machine: *//p' <<<"$header")
  if [ "$found" != "$machine" ]; then
    echo "machine ${found:-missing}, not $machine"
    return 1
  fi
  if found=$(readelf -lW "$file" | grep -w INTERP); then
    echo "it asks for a program interpreter: $found"
    return 1
  fi
  if found=$(readelf -dW "$file" | grep -w NEEDED); then
    echo "it needs shared libraries: $found"
    return 1
  fi
  echo "a static ELF executable for $machine: no program interpreter, no shared library"
}

failed=0
zig_build "static Linux x86_64" build/linux-x86_64 "check_static_elf x86_64" \
  --toolchain cmake/zig-linux.cmake -DS3UNPACK_LINUX_ARCH=x86_64 || failed=1
zig_build "static Linux aarch64" build/linux-aarch64 "check_static_elf aarch64" \
  --toolchain cmake/zig-linux.cmake -DS3UNPACK_LINUX_ARCH=aarch64 || failed=1
exit "$failed"
