# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu;
# arm64 libraries come through multiarch (/usr/lib/aarch64-linux-gnu) and
# from QUORVEL_CROSS_PREFIX (the folders scripts/cross-libraries.sh builds):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUORVEL_CROSS_PREFIX="DIR;..." ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Tests run under qemu-user (Debian qemu-user), which finds the ARM loader
# and C++ library of the cross compiler under -L.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
# The libraries built here first: / holds the machine's own headers too
# (jpeglib.h among them), needed for the arm64 packages' (GoogleTest).
set(CMAKE_FIND_ROOT_PATH ${QUORVEL_CROSS_PREFIX} /usr/aarch64-linux-gnu /)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEL_CROSS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
