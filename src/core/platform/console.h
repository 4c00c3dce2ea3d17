#pragma once
// The little a terminal program asks of the console (console_posix.cpp,
// console_windows.cpp).

#include <cstddef>

namespace quorvel {

// Whether standard input / standard output is a terminal (not a pipe or file).
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// Columns of the terminal behind standard output; 80 when it cannot tell.
std::size_t TerminalWidth();

}  // namespace quorvel
