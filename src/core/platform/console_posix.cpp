/*
 * Answers from isatty and the terminal driver's window size; the arguments are copied as they come
 * and no console setup is done.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/platform/console.h"

namespace quorvel {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

std::size_t TerminalWidth() {
  winsize size{};
  // A terminal that reports 0 columns does not know its width.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

}  // namespace quorvel
