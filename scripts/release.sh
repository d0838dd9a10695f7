#!/usr/bin/env bash
# Makes every release archive into build/dist/, each checked, with their
# checksums:
#   s3unpack-VERSION-win64.zip            the Windows program (MinGW-w64)
#   s3unpack-VERSION-linux-x86_64.tar.gz  the static Linux programs
#   s3unpack-VERSION-linux-aarch64.tar.gz   (scripts/cross-linux.sh)
#   s3unpack-VERSION-darwin-x86_64.tar.gz the macOS programs
#   s3unpack-VERSION-darwin-arm64.tar.gz    (scripts/cross-macos.sh)
#   SHA256SUMS                            sha256sum's lines for the five
# VERSION is the one of project() in CMakeLists.txt, as the configured builds
# have it. Each program is checked as its build script checks it, the static
# Linux ones are run against the native build (scripts/compare-static.sh),
# and CPack makes each archive in a fresh folder, where tests/check_release.py
# checks that it holds exactly its files, byte for byte as built, and that it
# is reproducible. Every file in the archives carries the time of the commit
# (SOURCE_DATE_EPOCH), and CPack makes each archive twice, the second time in
# another folder under another umask: the two must be the same bytes, so
# that a release made again from the same commit has the same SHA256SUMS.
# Any archive that cannot be made, or is not as it should be, fails the
# release.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
dist=build/dist
staging=build/dist-staging

fail() {
  echo "release: FAILED: $*"
  exit 1
}

for tool in python3:python3 sha256sum:coreutils x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64 git:git; do
  command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is not installed (Debian package ${tool#*:})"
done
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) && [ -n "$SOURCE_DATE_EPOCH" ] ||
  fail "git gives no time for the commit: the release is made from a clone"
export SOURCE_DATE_EPOCH
rm -rf "$dist" "$staging"
mkdir -p "$dist" "$staging"

# The version that project() gives, as the configured build DIR has it.
version_of() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null
}

# check_windows FILE: whether FILE is a 64-bit Windows console program that
# takes its functions only from DLLs that every Windows has (no C or C++
# runtime DLL of the compiler's), without debug sections, whose header
# carries no time of the link, and which does not name the folder it was
# built in. Prints what it found.
check_windows() {
  local headers dll
  headers=$(x86_64-w64-mingw32-objdump -p "$1") || return 1
  if ! grep -q '^Magic[[:space:]]*020b' <<<"$headers" ||
     ! grep -q '^Subsystem[[:space:]]*00000003' <<<"$headers"; then
    echo "$1 is not a 64-bit (PE32+) Windows console program"
    return 1
  fi
  if x86_64-w64-mingw32-objdump -h "$1" | grep -q ' \.debug'; then
    echo "$1 carries debug sections"
    return 1
  fi
  if ! grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' <<<"$headers"; then
    echo "$1 carries the time of its link: $(grep '^Time/Date' <<<"$headers")"
    return 1
  fi
  if grep -qF "$PWD/" "$1"; then
    echo "$1 names the folder it was built in, $PWD"
    return 1
  fi
  for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers"); do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ntdll.dll) ;;
      *) echo "$1 needs $dll, which Windows does not have"; return 1 ;;
    esac
  done
  echo "$1: a 64-bit Windows console program, importing from" \
    $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
}

# pack DIR GENERATOR NAME FILE=SOURCE...: CPack makes the archive NAME
# (NAME.zip for ZIP, NAME.tar.gz for TGZ) from the build DIR; it must hold
# exactly the FILEs under its one folder NAME, each byte for byte its SOURCE.
# Made again in another folder under another umask, it must be the same
# bytes.
pack() {
  local dir=$1 generator=$2 name=$3 archive
  shift 3
  case $generator in
    ZIP) archive=$name.zip ;;
    TGZ) archive=$name.tar.gz ;;
  esac
  echo "--- $archive"
  if [ "$(version_of "$dir")" != "$version" ]; then
    fail "$dir is configured for version '$(version_of "$dir")', not $version"
  fi
  python3 tests/check_release.py "$staging/$name" "$archive" "${@/#/$name/}" \
    -- cpack -G "$generator" --config "$dir/CPackConfig.cmake" -B "$staging/$name" ||
    fail "$archive"
  (umask 077 && cpack -G "$generator" --config "$dir/CPackConfig.cmake" -B "$staging/$name-again" >/dev/null) ||
    fail "$archive, made again"
  cmp "$staging/$name/$archive" "$staging/$name-again/$archive" ||
    fail "$archive is not reproducible: made again, it is not the same bytes"
  echo "$archive: made again in another folder under another umask, the same bytes"
  cp "$staging/$name/$archive" "$dist/" || fail "$archive could not be copied into $dist"
}

# pack_tarball DIR NAME: the tarball of a Linux or macOS build, laid out as a
# prefix, with the man page of the release's version.
pack_tarball() {
  local dir=$1
  cmake -DPAGE="$dir/doc/s3unpack.1" -DVERSION="$version" -P tests/man_page_version.cmake ||
    fail "the man page of $dir"
  pack "$dir" TGZ "$2" \
    "bin/s3unpack=$dir/s3unpack" \
    "share/man/man1/s3unpack.1=$dir/doc/s3unpack.1" \
    "share/doc/s3unpack/README.txt=$dir/doc/README.txt" \
    "share/doc/s3unpack/behaviour.txt=$dir/doc/behaviour.txt" \
    "share/doc/s3unpack/LICENSE=$dir/doc/LICENSE" \
    "README.txt=$dir/doc/README.txt" \
    "behaviour.txt=$dir/doc/behaviour.txt" \
    "LICENSE=$dir/doc/LICENSE"
}

python3 cmake/man_page.py --check doc/behaviour.md doc/s3unpack.1.in ||
  fail "the man page is not the one that the behaviour page makes"

echo "release: the Windows program"
{ cmake --preset windows && cmake --build --preset windows --parallel 4; } || fail "the Windows build (build/windows)"
version=$(version_of build/windows)
[ -n "$version" ] || fail "build/windows/CMakeCache.txt gives no project version"
echo "release $version"
check_windows build/windows/s3unpack.exe || fail "the Windows program"

echo "release: the macOS programs"
scripts/cross-macos.sh || fail "the macOS programs"
echo "release: the static Linux programs"
scripts/cross-linux.sh || fail "the static Linux programs"
echo "release: the static Linux programs against the native build"
if command -v qemu-aarch64-static >/dev/null; then
  scripts/compare-static.sh x86_64 aarch64 || fail "the static Linux programs do as the native one does"
else
  scripts/compare-static.sh x86_64 || fail "the static x86_64 program does as the native one does"
  echo "aarch64 check skipped: qemu-aarch64-static is not installed (Debian package qemu-user-static)"
  [ "${CI:-}" = true ] && fail "CI requires the aarch64 check to run"
fi

echo "release: the archives"
# CPack builds what the builds lack before it installs them (the cross
# builds' compiler keeps its cache beside Zig).
. scripts/zig.sh
pack build/windows ZIP "s3unpack-$version-win64" \
  "s3unpack.exe=build/windows/s3unpack.exe" "README.txt=build/windows/doc/README.txt" \
  "behaviour.txt=build/windows/doc/behaviour.txt" "LICENSE=build/windows/doc/LICENSE"
pack_tarball build/linux-x86_64 "s3unpack-$version-linux-x86_64"
pack_tarball build/linux-aarch64 "s3unpack-$version-linux-aarch64"
pack_tarball build/macos-x86_64 "s3unpack-$version-darwin-x86_64"
pack_tarball build/macos-aarch64 "s3unpack-$version-darwin-arm64"

echo "release: the checksums"
(
  cd "$dist" &&
  sha256sum -- *.zip *.tar.gz >SHA256SUMS &&
  sha256sum -c SHA256SUMS
) || fail "SHA256SUMS"
made=$(cd "$dist" && ls | sort)
wanted=$(printf '%s\n' SHA256SUMS "s3unpack-$version-win64.zip" \
  "s3unpack-$version-"{linux-x86_64,linux-aarch64,darwin-x86_64,darwin-arm64}.tar.gz | sort)
[ "$made" = "$wanted" ] || fail "$dist holds: $made"
echo "release $version: $dist holds"
(cd "$dist" && ls -l)
