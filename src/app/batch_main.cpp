// quorvel-batch: the conversion run of the desktop program, from a terminal.

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <string>
#include <vector>

#include "app/batch_options.h"
#include "app/console_host.h"
#include "app/json_report.h"
#include "app/listed_files.h"
#include "convert/conversion.h"
#include "convert/dry_run.h"
#include "convert/run_report.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/platform/console.h"
#include "core/platform/file_system.h"
#include "core/platform/heap.h"

namespace {

// Also the code for a dry run, whatever it finds, and for a run whose question was answered with
// no. 1 means that the run or at least one file failed, 2 that the command was turned down before
// any picture was tried.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
// As a shell reports a program that Ctrl-C ended: 128 + SIGINT.
constexpr int kExitInterrupted = 130;

// Why folder cannot be converted, in words after its name; empty when it is
// a folder.
std::string FolderProblem(const std::string& folder) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(quorvel::platform::FileSystemPath(folder), error);
  // Asked before error: for a missing path the library may set the error code as well, and the
  // plain answer would then be lost behind "cannot be examined".
  if (status.type() == std::filesystem::file_type::not_found) return "does not exist";
  if (error) return "cannot be examined (" + quorvel::platform::ErrorCodeText(error) + ")";
  if (status.type() != std::filesystem::file_type::directory) return "is not a folder";
  // The last test: a folder whose status can be read may still yield no identity. Only success
  // counts here, the identity itself is dropped.
  quorvel::TFolderId ignored;
  return quorvel::FolderIdOf(folder, ignored) ? "" : "cannot be examined";
}

// The count with its noun: 1 gives "1 picture", 0 and 2 give "0 pictures" and "2 pictures".
std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A section of the report on stderr: its heading, then a line for each file.
void PrintSection(const quorvel::TReportSection& section) {
  // A failure's heading stands alone; any other section is marked as a warning.
  std::fprintf(stderr, "quorvel-batch: %s%s:\n", section.failure ? "" : "warning: ", section.heading.c_str());
  for (const std::string& line : section.lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

// Prints the plan, one line on stdout for each readable picture as PlanConversion hands it over,
// then a summary from the counters the callback kept. The warnings come last, on stderr, so that a
// redirected stdout holds the plan alone.
int DryRun(const quorvel::TBatchOptions& options) {
  using namespace quorvel;
  const std::string& folder = options.request.Folder;
  int count = 0;
  std::vector<std::string> unreadable;
  int replaced = 0;
  const std::string outputFolder = OutputFolderOf(options.request);
  const bool named = !options.request.NamePattern.empty() || options.request.Beside;
  const std::vector<TExtensionCount> notRead = PlanConversion(options.request, [&](const TPlannedPicture& picture) {
    const std::string shown = PathFromFolder(folder, picture.path);
    if (!picture.readable) {
      // Held back until after the summary, where the unreadable files make one section.
      unreadable.push_back(shown + ": " + picture.reason);
      return;
    }
    // Readable, yet with a reason against it: the line is printed, but the picture stays out of
    // count and so out of the summary.
    if (!picture.reason.empty()) {
      std::printf("%s: would fail: %s\n", shown.c_str(), picture.reason.c_str());
      return;
    }
    ++count;
    // Raised only after count, so the "of them" in the summary is always a part of the pictures
    // counted.
    if (picture.replaces) ++replaced;
    const auto side = [](TTargetSize size) {
      return std::to_string(size.width) + "x" + std::to_string(size.height);
    };
    // Without a target size the picture keeps its own. A 4000x3000 picture halved reads "a.jpg:
    // 4000x3000 -> 2000x1500", one left alone "a.jpg: 4000x3000 (kept)".
    std::string result = picture.target ? "-> " + side(*picture.target) : "(kept)";
    // Names of a pattern, and beside the sources, as seen from where the
    // outputs go; otherwise the name alone, where it changes.
    if (named) {
      result += " as " + picture.outputName;
    } else if (FileNameOf(picture.outputPath) != FileNameOf(picture.path)) {
      // Only the last parts of the paths are compared: b.png written as b.jpg adds " as b.jpg",
      // while a.jpg going to another folder under the same name adds nothing.
      result += " as " + FileNameOf(picture.outputPath);
    }
    std::printf("%s: %s %s\n", shown.c_str(), side(picture.size).c_str(), result.c_str());
  });
  const std::string sharing =
      replaced > 0 ? ", " + std::to_string(replaced) + " of them onto the output of another of the same name" : "";
  // The qualities are found by encoding, which a dry run does not do.
  const std::string limit = options.request.MaxFileBytes == 0
                                ? ""
                                : "; each file would be at most " + std::to_string(options.request.MaxFileBytes) +
                                      " bytes, at the highest quality that fits";
  const std::string place =
      options.request.Beside ? "beside their sources, below " + folder : "into " + outputFolder;
  std::printf("%s would be converted %s%s%s; nothing was written.\n",
              Counted(static_cast<std::size_t>(count), "picture", "pictures").c_str(), place.c_str(),
              sharing.c_str(), limit.c_str());
  if (!unreadable.empty()) {
    PrintSection({Counted(unreadable.size(), "file", "files") + " could not be read", unreadable, false});
  }
  if (!notRead.empty()) PrintSection(NotReadSection(folder, notRead));
  return kExitDone;
}

// Fills request.ListedFiles from the list --files-from names; gives why it
// cannot, or empty.
std::string ReadListedFiles(quorvel::TBatchOptions& options) {
  using namespace quorvel;
  const bool standardInput = options.filesFrom == "-";
  const std::string list = standardInput ? "on standard input" : options.filesFrom;
  std::string text;
  if (standardInput) {
    if (!ReadStandardInput(text)) return "the list of files on standard input cannot be read";
  } else {
    // Binary, so that the bytes arrive as they are stored on every platform; splitting them at
    // line ends or NULs is left to NamesInList.
    std::ifstream in(platform::FileSystemPath(options.filesFrom), std::ios::binary);
    if (!in) return "the list of files " + list + " cannot be read (" + SystemErrorText(errno) + ")";
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return "the list of files " + list + " cannot be read";
  }
  std::vector<std::string> names = NamesInList(text, options.nulSeparated);
  // The answer is worded to follow "names" in the message. An empty one means that the whole list
  // passed.
  if (const std::string problem = PlaceBelow(options.request.Folder, names); !problem.empty()) {
    return "the list of files " + list + " names " + problem;
  }
  // Reached only when every step before it succeeded, so a refused list leaves the request as it
  // was.
  options.request.ListedFiles = std::move(names);
  return {};
}

// The run's host on the terminal, and the pictures as JSON lines on stdout.
class TJsonReportingHost : public quorvel::TConversionHost {
 public:
  // Keeps a reference to the terminal host, which must therefore outlive this object; Convert
  // declares it first for that reason.
  explicit TJsonReportingHost(quorvel::TConversionHost& terminal) : terminal_(terminal), lines_(stdout) {}
  quorvel::TConfirmationAnswer AskConfirmation(const quorvel::TConfirmation& question) override {
    return terminal_.AskConfirmation(question);
  }
  bool StopRequested() override { return terminal_.StopRequested(); }
  void Report(const quorvel::TRunEvent& event) override {
    // Each event goes to both, the terminal first. Questions and stop requests concern the
    // terminal alone.
    terminal_.Report(event);
    lines_.Note(event);
  }

 private:
  quorvel::TConversionHost& terminal_;
  quorvel::TJsonLines lines_;
};

// Takes its own copy of the options, because ReadListedFiles fills in the request; folder refers
// into that copy. The checks run in a fixed order: the folder, the use of standard input, the
// list, which is placed below that folder, and then the dry run or the question of a terminal.
int Convert(quorvel::TBatchOptions options) {
  using namespace quorvel;
  const std::string& folder = options.request.Folder;
  if (const std::string problem = FolderProblem(folder); !problem.empty()) {
    std::fprintf(stderr, "quorvel-batch: %s %s\n", folder.c_str(), problem.c_str());
    return kExitRefused;
  }
  // Decided before the list is read, as reading it would use up the input an answer has to come
  // from. A dry run asks nothing and may pass.
  if (options.filesFrom == "-" && !options.yes && !options.dryRun) {
    std::fprintf(stderr,
                 "quorvel-batch: the list of files comes on standard input, which cannot answer whether to "
                 "convert as well; pass --yes to convert without asking\n");
    return kExitRefused;
  }
  if (!options.filesFrom.empty()) {
    if (const std::string problem = ReadListedFiles(options); !problem.empty()) {
      std::fprintf(stderr, "quorvel-batch: %s\n", problem.c_str());
      return kExitRefused;
    }
  }
  // Leaves ahead of the terminal check, so a dry run also works from a script without --yes.
  if (options.dryRun) return DryRun(options);
  if (!options.yes && !StandardInputIsTerminal()) {
    std::fprintf(stderr,
                 "quorvel-batch: no terminal to ask whether to convert; pass --yes to convert "
                 "without asking\n");
    return kExitRefused;
  }

  // With JSON lines on stdout, the words go to stderr, and no progress.
  const bool json = options.report == TBatchOptions::TReport::rpJson;
  TConsoleHost terminal(options.yes, options.quiet || json);
  TJsonReportingHost jsonHost(terminal);
  // The cast gives both branches the common base type; the two host classes do not convert to each
  // other, and the expression would not compile without it.
  TConversionHost& host = json ? static_cast<TConversionHost&>(jsonHost) : terminal;
  // Declared outside the try block, so that what was recorded before an exception can still be
  // reported in the handler.
  TRunRecord record;
  try {
    RunConversion(host, options.request, record);
  } catch (const EOutputFolderRefused&) {
    throw;  // nothing was tried: main answers it as a bad command line
  } catch (const std::exception& error) {
    // A failure at a file has been told with its file already.
    if (record.failed.empty()) std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    // Failures are passed over here, since they have been told already; the warnings gathered up
    // to the exception would otherwise be lost.
    for (const TReportSection& section : ReportOf(record).sections) {
      if (!section.failure) PrintSection(section);
    }
    return kExitFailed;
  }
  // The question was answered with no: there is nothing to sum up, and that is no failure.
  if (!record.confirmed) return kExitDone;
  const TRunReport report = ReportOf(record);
  // Here the summary carries the whole message, so it goes to stderr even with --quiet, and no
  // sections follow.
  if (!record.outputFolderFailure.empty()) {
    std::fprintf(stderr, "quorvel-batch: %s\n", report.summary.c_str());
    return kExitFailed;
  }
  // A full disk ended the run: the summary is its one message.
  if (!record.outputFull.path.empty()) {
    std::fprintf(stderr, "quorvel-batch: %s\n", report.summary.c_str());
    for (const TReportSection& section : report.sections) PrintSection(section);
    return kExitFailed;
  }
  // --quiet drops only this summary; the sections below are printed regardless. With JSON the
  // summary moves to stderr, so that stdout holds nothing but JSON lines.
  if (!options.quiet) std::fprintf(json ? stderr : stdout, "%s\n", report.summary.c_str());
  for (const TReportSection& section : report.sections) PrintSection(section);
  // Comes before the look at failures: a run that was stopped after a file had failed still ends
  // with 130.
  if (record.stopped) return kExitInterrupted;
  return record.failed.empty() ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::KeepLargeBuffersForReuse();
  quorvel::UseUtf8Console();
  const std::vector<std::string> arguments = quorvel::Utf8Arguments(argc, argv);
  // These point into the strings of arguments, which must stay alive and unchanged while the
  // parser reads them.
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const quorvel::TBatchOptions options =
      quorvel::ParseBatchOptions(static_cast<int>(pointers.size()), pointers.data(), quorvel::StoredPresets);
  // The presets read are the desktop program's: what of them is skipped is
  // said wherever they are used.
  if (options.presets && options.action != quorvel::TBatchOptions::TAction::baRefuse) {
    if (!options.presets->unreadable.empty()) {
      std::fprintf(stderr, "quorvel-batch: warning: %s; only the built-in presets are known\n",
                   options.presets->unreadable.c_str());
    }
    for (const quorvel::TSkippedPreset& skipped : options.presets->skipped) {
      std::fprintf(stderr, "quorvel-batch: warning: %s\n", skipped.Warning().c_str());
    }
  }
  switch (options.action) {
    case quorvel::TBatchOptions::TAction::baHelp:
      std::fputs(quorvel::BatchUsage().c_str(), stdout);
      return kExitDone;
    case quorvel::TBatchOptions::TAction::baVersion:
      std::printf("quorvel-batch %s\n", QUORVEL_VERSION);
      return kExitDone;
    case quorvel::TBatchOptions::TAction::baListPresets:
      // Relies on the parser having filled in presets for this action; nothing here tests it.
      std::fputs(quorvel::PresetListing(*options.presets).c_str(), stdout);
      return kExitDone;
    case quorvel::TBatchOptions::TAction::baRefuse:
      std::fprintf(stderr, "quorvel-batch: %s\nTry 'quorvel-batch --help'.\n", options.refusal.c_str());
      return kExitRefused;
    case quorvel::TBatchOptions::TAction::baConvert:
      // The one action that goes on past the switch; the others have returned.
      break;
  }
  try {
    return Convert(options);
  } catch (const quorvel::EOutputFolderRefused& error) {
    // Like a bad command line: nothing was tried, and another -o is the cure.
    std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    return kExitRefused;
  } catch (const std::exception& error) {
    // Catches what is thrown outside the try block in Convert, for instance while a dry run plans
    // or the list is read.
    std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    return kExitFailed;
  }
}
