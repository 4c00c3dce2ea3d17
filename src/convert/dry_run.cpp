#include "convert/dry_run.h"

#include <exception>

#include "convert/picture_job.h"
#include "core/bitmap.h"

namespace quorvel {

void PlanConversion(const TConversionSettings& settings, const TRunOptions& options,
                    const std::function<void(const TPlannedPicture&)>& report) {
  TPictureSlot slot;
  for (const std::string& path : PicturesToConvert(settings.Folder)) {
    TPlannedPicture planned;
    planned.path = path;
    LoadPicture(slot, path);
    if (slot.state == TPictureState::psUnreadable) {
      planned.reason = slot.skipReason;
    } else {
      planned.readable = true;
      planned.size = UprightSizeOf(slot, options.rotate);
      if (planned.size.width == 0 || planned.size.height == 0) {
        // An empty JPEG file opens, and fails when it is decoded: cheaply,
        // since there is nothing to decode.
        try {
          Bitmap none;
          slot.reader->ReadPicture({}, none);
        } catch (const std::exception& error) {
          planned.reason = error.what();
        }
      }
      if (planned.reason.empty()) {
        try {
          planned.target = ComputeTargetSize(planned.size.width, planned.size.height, settings);
          if (planned.target == planned.size) planned.target.reset();
        } catch (const std::exception& error) {
          planned.reason = error.what();
        }
      }
    }
    report(planned);
  }
}

}  // namespace quorvel
