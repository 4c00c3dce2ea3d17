/*
 * Answers the console questions with POSIX calls on the standard descriptors. Interrupts travel
 * through one flag: the signal handler sets it, TerminalInterrupted reads it, and nothing clears
 * it.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "core/platform/console.h"

namespace quorvel {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// A signal handler may do very little; a store to a lock-free atomic is allowed.
void NoteInterrupt(int) { interrupted.store(true); }

}  // namespace

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

std::size_t TerminalWidth() {
  winsize size{};
  // A pipe makes ioctl fail, and a terminal that doesn't know its size reports 0 columns; both end
  // in 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

bool ReadStandardInput(std::string& text) {
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, got);
  // fread gives 0 at the end and on an error alike; only ferror tells them apart.
  return std::ferror(stdin) == 0;
}

void NoteTerminalInterrupts() {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // The second Ctrl-C finds the default again; no SA_RESTART, so that a
  // read waiting for the terminal gives up.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool TerminalInterrupted() { return interrupted.load(); }

}  // namespace quorvel
