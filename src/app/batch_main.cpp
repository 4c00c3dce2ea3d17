// quorvel-batch: the conversion run of the desktop program, from a terminal.


#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/batch_options.h"
#include "app/console_host.h"
#include "convert/conversion.h"
#include "core/paths.h"
#include "core/platform/console.h"
#include "core/platform/file_system.h"
#include "core/platform/heap.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

void WarnAboutSkipped(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  const bool one = skipped.size() == 1;
  std::fprintf(stderr, "quorvel-batch: warning: %zu %s could not be read and %s skipped:\n",
               skipped.size(), one ? "file" : "files", one ? "was" : "were");
  for (const std::string& line : skipped) std::fprintf(stderr, "  %s\n", line.c_str());
}

int Convert(const quorvel::TBatchOptions& options) {
  using namespace quorvel;
  const std::string& folder = options.settings.Folder;
  TFolderId ignored;
  if (!FolderIdOf(folder, ignored)) {
    std::fprintf(stderr, "quorvel-batch: %s is not a folder\n", folder.c_str());
    return kExitRefused;
  }
  if (!options.yes && !StandardInputIsTerminal()) {
    std::fprintf(stderr,
                 "quorvel-batch: no terminal to ask whether to convert; pass --yes to convert "
                 "without asking\n");
    return kExitRefused;
  }

  TConsoleHost host(options.settings, options.yes, options.quiet);
  const auto started = std::chrono::steady_clock::now();
  try {
    RunConversion(host, options.run);
  } catch (const std::exception& error) {
    if (!host.FailureReported()) std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    WarnAboutSkipped(host.Skipped());
    return kExitFailed;
  }
  if (host.OutputFolderFailed()) return kExitFailed;
  if (!host.Confirmed()) return kExitDone;

  const int skipped = static_cast<int>(host.Skipped().size());
  if (!options.quiet) {
    if (!host.Converting()) {
      std::printf("No pictures found in %s.\n", folder.c_str());
    } else {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("Converted %d of %d pictures into %s in %.1f s.\n", host.Total() - skipped,
                  host.Total(), OutputFolderOf(folder).c_str(), seconds);
    }
  }
  WarnAboutSkipped(host.Skipped());
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::KeepLargeBuffersForReuse();
  const quorvel::TBatchOptions options = quorvel::ParseBatchOptions(argc, argv);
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
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel-batch: %s\n", error.what());
    return kExitFailed;
  }
}
