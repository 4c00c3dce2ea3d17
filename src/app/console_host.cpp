/*
 * Asks the run's question on the terminal and turns the run's events into progress output.
 * TShowProgress has to come before the first TReportFile, because it sets the total, starts the
 * clock and makes the timeLeft_ that a redrawn line dereferences. A redrawn line stays open,
 * marked by lineOpen_, until EndProgressLine ends it.
 */
#include "app/console_host.h"

#include <cctype>
#include <cstdio>
#include <variant>

#include "convert/time_left.h"
#include "core/platform/console.h"

namespace quorvel {

namespace {

// The first characters of UTF-8 text, at most count of them.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size(); ++characters) {
    // Tested before a character is taken, so the cut never falls inside one: "aéb" with count 2
    // gives the three bytes of "aé".
    if (characters == count) return text.substr(0, end);
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text;
}

std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "é", two bytes, counts
  // as 1.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

TConsoleHost::TConsoleHost(bool assumeYes, bool quiet)
    : assumeYes_(assumeYes),
      quiet_(quiet),
      redraw_(StandardOutputIsTerminal()) {}

// Asks again after anything but y, yes, n, no or an empty line, which means No. It never gives
// caYesKeepingTree.
TConfirmationAnswer TConsoleHost::AskConfirmation(const TConfirmation& question) {
  if (assumeYes_) return caYes;
  for (;;) {
    std::fprintf(stderr, "%s [y/n] ", question.text.c_str());
    std::fflush(stderr);
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    std::string answer = Trimmed(line);
    for (char& letter : answer) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (answer == "y" || answer == "yes") return caYes;
    if (answer == "n" || answer == "no" || (answer.empty() && c == '\n')) return caNo;
    // Input has ended, so asking again would loop forever. The newline stands in for the Enter
    // that was not typed.
    if (c == EOF) {
      std::fputc('\n', stderr);
      return caNo;
    }
  }
}

bool TConsoleHost::StopRequested() { return TerminalInterrupted(); }

void TConsoleHost::Report(const TRunEvent& event) {
  std::visit(TVisitor{
                 [this](const TShowProgress& e) {
                   total_ = e.total;
                   timeLeft_.emplace(e.total);
                   started_ = std::chrono::steady_clock::now();
                   NoteTerminalInterrupts();
                 },
                 [this](const TReportFile& e) { ReportFile(e.index, e.fileName); },
                 [this](const THideProgress&) { EndProgressLine(); },
                 [this](const TReportFailure& e) {
                   // The open progress line is ended and flushed first, or the message would be
                   // printed onto its end.
                   EndProgressLine();
                   std::fprintf(stderr, "quorvel-batch: %s: %s\n", e.path.c_str(), e.message.c_str());
                 },
                 // The rest is for the report at the end.
                 [](const auto&) {},
             },
             event);
}

void TConsoleHost::ReportFile(int index, const std::string& fileName) {
  if (quiet_) return;
  const std::string counter = "[" + std::to_string(index + 1) + "/" + std::to_string(total_) + "] ";
  if (!redraw_) {
    std::fprintf(stdout, "%s%s\n", counter.c_str(), fileName.c_str());
    std::fflush(stdout);
    return;
  }
  // index counts from 0, so it is also the number of files whose turns are over.
  const std::string timeLeft = timeLeft_->ReportText(std::chrono::steady_clock::now() - started_, index);
  const std::string tail = timeLeft.empty() ? "" : "  " + timeLeft;
  // The line must not wrap, or the carriage return redraws only its end.
  const std::size_t width = TerminalWidth() - 1;
  std::string name = fileName;
  const std::size_t fixed = counter.size() + tail.size();
  if (fixed + CharacterCount(name) > width) {
    // With width 79, an 8-character counter and no tail, a longer name keeps 68 characters and
    // "..." fills the line. Where not even the dots fit beside counter and tail, the name is left
    // out.
    name = width > fixed + 3 ? FirstCharacters(name, width - fixed - 3) + "..." : "";
  }
  std::string line = counter + name + tail;
  // Counter and tail alone can still be too wide.
  if (CharacterCount(line) > width) line = FirstCharacters(line, width);
  // The escape sequence erases what a longer line before it left to the right.
  std::fprintf(stdout, "\r%s\033[K", line.c_str());
  std::fflush(stdout);
  lineOpen_ = true;
}

void TConsoleHost::EndProgressLine() {
  if (!lineOpen_) return;
  std::fputc('\n', stdout);
  std::fflush(stdout);
  lineOpen_ = false;
}

}  // namespace quorvel
