# Sourced by the cross-build scripts: what each target is called by the
# compilers, CMake, meson and autotools.
#   source scripts/lib/cross-target.sh; cross_target windows|aarch64
# Sets target_triplet, target_cc, target_cxx, target_toolchain (the CMake
# toolchain file, an absolute path), meson_system and meson_cpu.
cross_target() {
  local scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  case $1 in
    windows)
      # POSIX threads: std::thread and std::mutex need them.
      target_triplet=x86_64-w64-mingw32
      target_cc=x86_64-w64-mingw32-gcc-posix
      target_cxx=x86_64-w64-mingw32-g++-posix
      target_toolchain=$scripts/../cmake/mingw-w64-x86_64.cmake
      meson_system=windows
      meson_cpu=x86_64
      ;;
    aarch64)
      target_triplet=aarch64-linux-gnu
      target_cc=aarch64-linux-gnu-gcc
      target_cxx=aarch64-linux-gnu-g++
      target_toolchain=$scripts/../cmake/aarch64-linux-gnu.cmake
      meson_system=linux
      meson_cpu=aarch64
      ;;
    *)
      echo "unknown target '$1': windows or aarch64" >&2
      return 1
      ;;
  esac
  target_toolchain=$(realpath "$target_toolchain")
}
