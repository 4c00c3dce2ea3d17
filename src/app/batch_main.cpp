// quorvel-batch: the conversion run of the desktop program, from a terminal.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "app/batch_options.h"
#include "app/console_host.h"
#include "convert/conversion.h"
#include "convert/dry_run.h"
#include "convert/run_report.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/platform/console.h"
#include "core/platform/file_system.h"
#include "core/platform/heap.h"

namespace {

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
  if (status.type() == std::filesystem::file_type::not_found) return "does not exist";
  if (error) return "cannot be examined (" + quorvel::platform::ErrorCodeText(error) + ")";
  if (status.type() != std::filesystem::file_type::directory) return "is not a folder";
  quorvel::TFolderId ignored;
  return quorvel::FolderIdOf(folder, ignored) ? "" : "cannot be examined";
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A section of the report on stderr: its heading, then a line for each file.
void PrintSection(const quorvel::TReportSection& section) {
  std::fprintf(stderr, "quorvel-batch: %s%s:\n", section.failure ? "" : "warning: ", section.heading.c_str());
  for (const std::string& line : section.lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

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
      unreadable.push_back(shown + ": " + picture.reason);
      return;
    }
    if (!picture.reason.empty()) {
      std::printf("%s: would fail: %s\n", shown.c_str(), picture.reason.c_str());
      return;
    }
    ++count;
    if (picture.replaces) ++replaced;
    const auto side = [](TTargetSize size) {
      return std::to_string(size.width) + "x" + std::to_string(size.height);
    };
    std::string result = picture.target ? "-> " + side(*picture.target) : "(kept)";
    // Names of a pattern, and beside the sources, as seen from where the
    // outputs go; otherwise the name alone, where it changes.
    if (named) {
      result += " as " + picture.outputName;
    } else if (FileNameOf(picture.outputPath) != FileNameOf(picture.path)) {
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

int Convert(const quorvel::TBatchOptions& options) {
  using namespace quorvel;
  const std::string& folder = options.request.Folder;
  if (const std::string problem = FolderProblem(folder); !problem.empty()) {
    std::fprintf(stderr, "quorvel-batch: %s %s\n", folder.c_str(), problem.c_str());
    return kExitRefused;
  }
  if (options.dryRun) return DryRun(options);
  if (!options.yes && !StandardInputIsTerminal()) {
    std::fprintf(stderr,
                 "quorvel-batch: no terminal to ask whether to convert; pass --yes to convert "
                 "without asking\n");
    return kExitRefused;
  }

  TConsoleHost host(options.yes, options.quiet);
  TRunRecord record;
  try {
    RunConversion(host, options.request, record);
  } catch (const EOutputFolderRefused&) {
    throw;  // nothing was tried: main answers it as a bad command line
  } catch (const std::exception& error) {
    // A failure at a file has been told with its file already.
    if (record.failed.empty()) std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    for (const TReportSection& section : ReportOf(record).sections) {
      if (!section.failure) PrintSection(section);
    }
    return kExitFailed;
  }
  if (!record.confirmed) return kExitDone;
  const TRunReport report = ReportOf(record);
  if (!record.outputFolderFailure.empty()) {
    std::fprintf(stderr, "quorvel-batch: %s\n", report.summary.c_str());
    return kExitFailed;
  }
  if (!options.quiet) std::printf("%s\n", report.summary.c_str());
  for (const TReportSection& section : report.sections) PrintSection(section);
  if (record.stopped) return kExitInterrupted;
  return record.failed.empty() ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::KeepLargeBuffersForReuse();
  quorvel::UseUtf8Console();
  const std::vector<std::string> arguments = quorvel::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const quorvel::TBatchOptions options =
      quorvel::ParseBatchOptions(static_cast<int>(pointers.size()), pointers.data());
  switch (options.action) {
    case quorvel::TBatchOptions::TAction::baHelp:
      std::fputs(quorvel::BatchUsage().c_str(), stdout);
      return kExitDone;
    case quorvel::TBatchOptions::TAction::baVersion:
      std::printf("quorvel-batch %s\n", QUORVEL_VERSION);
      return kExitDone;
    case quorvel::TBatchOptions::TAction::baRefuse:
      std::fprintf(stderr, "quorvel-batch: %s\nTry 'quorvel-batch --help'.\n", options.refusal.c_str());
      return kExitRefused;
    case quorvel::TBatchOptions::TAction::baConvert:
      break;
  }
  try {
    return Convert(options);
  } catch (const quorvel::EOutputFolderRefused& error) {
    // Like a bad command line: nothing was tried, and another -o is the cure.
    std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    return kExitRefused;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    return kExitFailed;
  }
}
