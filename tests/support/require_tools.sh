# Sourced by the test scripts that need tools beyond the build's.
#   require_tools COMMAND:PACKAGE ...
# Exits 77 (CTest's "skipped") when a command is missing, naming its Debian
# package, or 1 when QUORVEL_REQUIRE_ALL_TESTS is set (CI sets it, and
# installs the tools).
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      echo "${tool%%:*} is not installed (Debian package ${tool#*:})"
      [[ -n ${QUORVEL_REQUIRE_ALL_TESTS:-} ]] && exit 1
      exit 77
    fi
  done
}
