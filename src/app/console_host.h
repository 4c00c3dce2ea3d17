#pragma once
// The conversion run's host on a terminal: the settings come from the
// command line, the question is answered on the terminal (or in advance by
// --yes), and the progress is a line redrawn in place, plain lines when the
// output is not a terminal, or nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/time_left.h"

namespace quorvel {

class TConsoleHost : public TConversionHost {
 public:
  // Progress goes to stdout; the question, warnings and errors to stderr.
  TConsoleHost(TConversionSettings settings, bool assumeYes, bool quiet);

  TConversionSettings ReadSettings() override { return settings_; }
  bool AskConfirmation(const std::string& question) override;
  void ShowProgress(int total) override;
  void ReportFile(int index, const std::string& fileName) override;
  void HideProgress() override;
  void ReportSkipped(int index, const std::string& path, const std::string& reason) override;
  void ReportFailure(int index, const std::string& path, const std::string& message) override;
  void ReportReplaced(int index, const std::string& path, const std::string& earlierPath) override;
  void ReportWarning(int index, const std::string& path, const std::string& message) override;
  void ReportOutputFolderFailed(const std::string& outputFolder, const std::string& reason) override;
  void ReportOverSizeLimit(int index, const std::string& path, std::uint64_t bytes) override;
  void ReportNotRead(const std::vector<TExtensionCount>& counts) override { notRead_ = counts; }

  // After RunConversion returned: what became of the run, for the summary
  // and the exit status.
  bool Confirmed() const { return confirmed_; }
  bool Converting() const { return total_ > 0; }
  bool OutputFolderFailed() const { return outputFolderFailed_; }
  int Total() const { return total_; }
  const std::vector<std::string>& Skipped() const { return skipped_; }
  const std::vector<std::string>& Failed() const { return failed_; }
  const std::vector<std::string>& Replaced() const { return replaced_; }
  const std::vector<std::string>& OverSizeLimit() const { return overSizeLimit_; }
  const std::vector<TExtensionCount>& NotRead() const { return notRead_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  void EndProgressLine();

  TConversionSettings settings_;
  bool assumeYes_;
  bool quiet_;
  bool redraw_;  // the output is a terminal: one line, redrawn
  bool lineOpen_ = false;
  bool confirmed_ = false;
  bool outputFolderFailed_ = false;
  int total_ = 0;
  std::optional<TTimeLeft> timeLeft_;  // of the run converting
  std::chrono::steady_clock::time_point started_;
  std::vector<std::string> skipped_;   // "path: reason"
  std::vector<std::string> failed_;    // "path: message"
  std::vector<std::string> replaced_;  // "earlier path by path"
  std::vector<std::string> overSizeLimit_;  // "path: N bytes"
  std::vector<TExtensionCount> notRead_;
  std::vector<std::string> warnings_;  // "path: message"
};

}  // namespace quorvel
