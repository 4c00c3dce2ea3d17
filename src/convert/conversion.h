#pragma once
// The conversion run behind the Convert button, and the seam through which
// it talks to whoever started it (the main window, or the terminal).

#include <cstdint>
#include <string>

namespace quorvel {

// The values the run reads from its host.
struct TConversionSettings {
  std::string Folder;                  // the folder to convert, as the host names it
  int Quality = 100;                   // JPEG quality, 0 to 100
  int RelativePercent = 100;           // 0 to 100; 0 means no resizing
  std::int32_t TargetWidth = 0;        // 0: follows the aspect ratio ("Auto")
  std::int32_t TargetHeight = 0;       // 0: follows the aspect ratio ("Auto")
  std::int32_t SizeThreshold = 0;      // 0: all pictures
};

class TConversionHost {
 public:
  virtual ~TConversionHost() = default;
  // The current values; called at the start and anew for every file.
  virtual TConversionSettings ReadSettings() = 0;
  // Asks the question; true only for Yes.
  virtual bool AskConfirmation(const std::string& question) = 0;
  // total >= 1.
  virtual void ShowProgress(int total) = 0;
  // index is 0-based; fileName has no folder.
  virtual void ReportFile(int index, const std::string& fileName) = 0;
  virtual void HideProgress() = 0;
  // Lets pending user-interface events run, then returns.
  virtual void ProcessPendingMessages() = 0;
};

// Converts every picture below the host's folder into its sub-folder
// "downsampeled". A file that cannot be loaded is skipped silently; any
// later failure ends the run at that file (files written before it stay)
// and propagates as a quorvel::Exception after the progress is hidden.
void RunConversion(TConversionHost& host);

}  // namespace quorvel
