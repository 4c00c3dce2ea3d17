#pragma once
// The little a terminal program asks of the console (console_posix.cpp,
// console_windows.cpp).

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

// Whether standard input / standard output is a terminal (not a pipe or file).
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// Columns of the terminal behind standard output; 80 when it cannot tell.
std::size_t TerminalWidth();

// The program's arguments (argv[0] first) in UTF-8, the text of every path.
// On Windows they are read from the wide command line: main's argv holds
// them in the ANSI code page, which has no CJK or emoji and turns them
// into '?'.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Everything standard input holds until its end, byte for byte (on Windows
// read in binary mode, so that NULs and line ends arrive as they are sent).
// False when a read fails, with what came before in text.
bool ReadStandardInput(std::string& text);

// From this call on, the first interrupt from the terminal (Ctrl-C, and on
// Windows Ctrl-Break) no longer ends the process but is noted, so that the
// program can stop between two steps and say what it did; a second one ends
// the process as before. A read from the terminal that it interrupts ends.
void NoteTerminalInterrupts();
// Whether an interrupt was noted since NoteTerminalInterrupts.
bool TerminalInterrupted();

// Makes the console show the UTF-8 text the program prints (a Windows
// console reads its own code page otherwise); nothing elsewhere. Output to
// a file or pipe is UTF-8 either way.
void UseUtf8Console();

}  // namespace quorvel
