# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads,
# which std::thread and std::mutex need):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUORVEL_CROSS_PREFIX="DIR;..." ...
# scripts/cross-build.sh windows passes the folders of the libraries and of
# Qt that scripts/cross-libraries.sh and scripts/windows-qt.sh build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# No Windows has MinGW's libstdc++-6.dll, libgcc_s_seh-1.dll or
# libwinpthread-1.dll: the programs carry them inside, so that the .exe alone
# starts on a clean system.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries built for Windows elsewhere are found under QUORVEL_CROSS_PREFIX
# besides the compiler's own; CMake's checks (try_compile) see it too.
set(CMAKE_FIND_ROOT_PATH ${QUORVEL_CROSS_PREFIX} /usr/x86_64-w64-mingw32)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEL_CROSS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
