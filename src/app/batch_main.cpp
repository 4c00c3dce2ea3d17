// quorvel-batch: the conversion run of the desktop program, from a terminal.

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/batch_options.h"
#include "app/console_host.h"
#include "convert/conversion.h"
#include "convert/dry_run.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/platform/console.h"
#include "core/platform/file_system.h"
#include "core/platform/heap.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

void ListOnStderr(const char* heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::fprintf(stderr, "quorvel-batch: %s\n", heading);
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "quorvel-batch: 3 files of formats this program does not read were left as
// they are: 2 .CR2, 1 .gif"
void TellNotRead(const std::vector<quorvel::TExtensionCount>& counts) {
  if (counts.empty()) return;
  std::size_t total = 0;
  std::string byExtension;
  for (const quorvel::TExtensionCount& count : counts) {
    total += static_cast<std::size_t>(count.count);
    byExtension += (byExtension.empty() ? "" : ", ") + std::to_string(count.count) + " " + count.extension;
  }
  std::fprintf(stderr, "quorvel-batch: %s of formats this program does not read %s left as %s: %s\n",
               Counted(total, "file", "files").c_str(), total == 1 ? "was" : "were",
               total == 1 ? "it is" : "they are", byExtension.c_str());
}

// What the run left to say after its progress: the files it skipped, the
// outputs without the metadata they should carry, the outputs it replaced
// or left over the size limit.
void Warn(const quorvel::TConsoleHost& host) {
  const auto& skipped = host.Skipped();
  ListOnStderr(("warning: " + Counted(skipped.size(), "file", "files") + " could not be read and " +
                (skipped.size() == 1 ? "was" : "were") + " skipped:")
                   .c_str(),
               skipped);
  const auto& warnings = host.Warnings();
  ListOnStderr(("warning: " + Counted(warnings.size(), "picture", "pictures") + " lost metadata on the way:").c_str(),
               warnings);
  const auto& replaced = host.Replaced();
  ListOnStderr(("warning: " + Counted(replaced.size(), "output was", "outputs were") +
                " replaced by a later picture of the same name (--keep-tree keeps them all):")
                   .c_str(),
               replaced);
  const auto& over = host.OverSizeLimit();
  ListOnStderr(("warning: " + Counted(over.size(), "output is", "outputs are") +
                " over --max-size even at quality 1:")
                   .c_str(),
               over);
}

int DryRun(const quorvel::TBatchOptions& options) {
  using namespace quorvel;
  const std::string& folder = options.request.Folder;
  int count = 0;
  std::vector<std::string> unreadable;
  int replaced = 0;
  const std::string outputFolder = OutputFolderOf(options.request);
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
    if (FileNameOf(picture.outputPath) != FileNameOf(picture.path)) result += " as " + FileNameOf(picture.outputPath);
    std::printf("%s: %s %s\n", shown.c_str(), side(picture.size).c_str(), result.c_str());
  });
  const std::string sharing =
      replaced > 0 ? ", " + std::to_string(replaced) + " of them onto the output of another of the same name" : "";
  // The qualities are found by encoding, which a dry run does not do.
  const std::string limit = options.request.MaxFileBytes == 0
                                ? ""
                                : "; each file would be at most " + std::to_string(options.request.MaxFileBytes) +
                                      " bytes, at the highest quality that fits";
  std::printf("%s would be converted into %s%s%s; nothing was written.\n",
              Counted(static_cast<std::size_t>(count), "picture", "pictures").c_str(), outputFolder.c_str(),
              sharing.c_str(), limit.c_str());
  ListOnStderr(("warning: " + Counted(unreadable.size(), "file", "files") + " could not be read:").c_str(),
               unreadable);
  TellNotRead(notRead);
  return kExitDone;
}

int Convert(const quorvel::TBatchOptions& options) {
  using namespace quorvel;
  const std::string& folder = options.request.Folder;
  TFolderId ignored;
  if (!FolderIdOf(folder, ignored)) {
    std::fprintf(stderr, "quorvel-batch: %s is not a folder\n", folder.c_str());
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
  const auto started = std::chrono::steady_clock::now();
  try {
    RunConversion(host, options.request);
  } catch (const EOutputFolderRefused&) {
    throw;  // nothing was tried: main answers it as a bad command line
  } catch (const std::exception& error) {
    // A failure at a file has been reported with its file already.
    if (host.Failed().empty()) std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    Warn(host);
    TellNotRead(host.NotRead());
    return kExitFailed;
  }
  if (host.OutputFolderFailed()) return kExitFailed;
  if (!host.Confirmed()) return kExitDone;

  const std::size_t failed = host.Failed().size();
  const std::size_t skipped = host.Skipped().size();
  const std::size_t replaced = host.Replaced().size();
  if (!options.quiet) {
    if (!host.Converting()) {
      std::printf("No pictures found in %s.\n", folder.c_str());
    } else {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const std::size_t converted = static_cast<std::size_t>(host.Total()) - skipped - failed;
      std::string tail;
      if (failed > 0) tail += "; " + Counted(failed, "file", "files") + " failed";
      if (const std::size_t over = host.OverSizeLimit().size(); over > 0) {
        tail += "; " + Counted(over, "file is", "files are") + " over --max-size even at quality 1";
      }
      if (replaced > 0) {
        tail += "; " + Counted(replaced, "output was", "outputs were") +
                " replaced by a later picture of the same name, so " +
                Counted(converted - replaced, "file remains", "files remain");
      }
      std::printf("Converted %zu of %d pictures into %s in %.1f s%s.\n", converted, host.Total(),
                  OutputFolderOf(options.request).c_str(), seconds, tail.c_str());
    }
  }
  Warn(host);
  ListOnStderr((Counted(failed, "file", "files") + " failed:").c_str(), host.Failed());
  TellNotRead(host.NotRead());
  return failed > 0 ? kExitFailed : kExitDone;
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
