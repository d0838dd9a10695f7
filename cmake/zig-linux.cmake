# Cross-builds a static Linux program with Zig's clang (cmake/zig.cmake)
# against the musl C library that Zig brings: the executable needs no shared
# library, not even the C library, and so runs on any Linux system of its
# CPU. scripts/cross-linux.sh installs Zig and uses this file.
#
#   S3UNPACK_LINUX_ARCH  the CPU to build for: x86_64 (default) or aarch64
#   S3UNPACK_ZIG         the zig program (cmake/zig.cmake)
set(CMAKE_SYSTEM_NAME Linux)

set(S3UNPACK_LINUX_ARCH x86_64 CACHE STRING "The Linux CPU to build for: x86_64 or aarch64")
set_property(CACHE S3UNPACK_LINUX_ARCH PROPERTY STRINGS x86_64 aarch64)
if(NOT S3UNPACK_LINUX_ARCH MATCHES "^(x86_64|aarch64)$")
  message(FATAL_ERROR "S3UNPACK_LINUX_ARCH is ${S3UNPACK_LINUX_ARCH}: it must be x86_64 or aarch64")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${S3UNPACK_LINUX_ARCH})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES S3UNPACK_LINUX_ARCH)

set(S3UNPACK_ZIG_TARGET ${S3UNPACK_LINUX_ARCH}-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

# The musl of Zig 0.11 (1.2.4) lacks the wrappers of two calls that the
# Linux writer makes; every file gets them from this header (zig-linux-musl.h).
set(CMAKE_CXX_FLAGS_INIT "-include \"${CMAKE_CURRENT_LIST_DIR}/zig-linux-musl.h\"")
# Linked statically, as Zig links for musl by default: said so all the same;
# without the debug information that Zig's C and C++ libraries are built with.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--strip-debug")
