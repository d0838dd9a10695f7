# Cross-builds the macOS program on Linux with Zig's clang (cmake/zig.cmake),
# which brings the macOS C library headers and links Mach-O executables
# itself: no Apple SDK is needed. scripts/cross-macos.sh installs Zig and
# uses this file.
#
#   S3UNPACK_MACOS_ARCH     the CPU to build for: x86_64 (default) or aarch64
#   S3UNPACK_MACOS_VERSION  the oldest macOS the program runs on (default
#                           11.0, the oldest that Zig's headers describe),
#                           recorded in the executable's LC_BUILD_VERSION
#   S3UNPACK_ZIG            the zig program (cmake/zig.cmake)
set(CMAKE_SYSTEM_NAME Darwin)

set(S3UNPACK_MACOS_ARCH x86_64 CACHE STRING "The macOS CPU to build for: x86_64 or aarch64")
set_property(CACHE S3UNPACK_MACOS_ARCH PROPERTY STRINGS x86_64 aarch64)
if(S3UNPACK_MACOS_ARCH STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
elseif(S3UNPACK_MACOS_ARCH STREQUAL "aarch64")
  set(CMAKE_SYSTEM_PROCESSOR arm64)  # Apple's name for the CPU
else()
  message(FATAL_ERROR "S3UNPACK_MACOS_ARCH is ${S3UNPACK_MACOS_ARCH}: it must be x86_64 or aarch64")
endif()
# Given, not left to Zig's default, so that the version the documents state
# is the one the executable carries.
set(S3UNPACK_MACOS_VERSION 11.0 CACHE STRING "The oldest macOS version the program runs on")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES S3UNPACK_MACOS_ARCH S3UNPACK_MACOS_VERSION)

set(S3UNPACK_ZIG_TARGET ${S3UNPACK_MACOS_ARCH}-macos.${S3UNPACK_MACOS_VERSION})
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

# No Apple SDK: Zig brings the macOS headers.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "No Apple SDK: Zig brings the macOS headers" FORCE)
