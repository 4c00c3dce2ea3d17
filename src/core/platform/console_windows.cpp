/*
 * Answers the console questions with the C runtime and the Windows console calls. Interrupts reach
 * the program through one atomic flag, which the control handler sets on a thread of its own and
 * TerminalInterrupted reads; nothing clears it.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <atomic>
#include <cstdio>

#include "core/platform/console.h"
#include "core/platform/wide_path_windows.h"

namespace quorvel {

namespace {

std::atomic<bool> interrupted{false};

// Runs on a thread the system starts for the event: true takes it, false
// leaves it to the default handler, which ends the process.
BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // exchange sets the flag and returns its old value in one step: the first interrupt finds false
  // and is taken, the next finds true and goes on to the default handler.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

std::size_t TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0) {
    // Both edges belong to the window, hence the + 1: 0 to 119 are 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
  return 80;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(platform::Narrow(wide[i]));
  // The array and its strings are one block, so a single LocalFree releases them, after the
  // strings have been converted.
  LocalFree(wide);
  return arguments;
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

bool ReadStandardInput(std::string& text) {
  // Must come before the first read: text mode would turn CR LF into LF and take Ctrl-Z for the
  // end.
  _setmode(_fileno(stdin), _O_BINARY);
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, got);
  return std::ferror(stdin) == 0;
}

void NoteTerminalInterrupts() { SetConsoleCtrlHandler(NoteInterrupt, TRUE); }

bool TerminalInterrupted() { return interrupted.load(); }

}  // namespace quorvel
