/*
 * Takes the pictures a run would convert through naming, loading and sizing, and hands each result
 * to the caller's callback instead of writing it. Output places are built from the whole list and
 * checked against the sources first, so a refusal comes before any report. One slot is then reused
 * for each picture in turn.
 */
#include "convert/dry_run.h"

#include <exception>
#include <vector>

#include "convert/output_places_internal.h"
#include "convert/picture_job.h"
#include "core/bitmap.h"

namespace quorvel {

std::vector<TExtensionCount> PlanConversion(const TConversionRequest& request,
                                            const std::function<void(const TPlannedPicture&)>& report) {
  const std::string outputFolder = OutputFolderOf(request);
  const TFoundFiles found = FindRunPictures(request);
  TOutputPlaces outputs(request, found.pictures, found.neighbours);
  outputs.RefuseReplacingSources(found.pictures);
  TPictureSlot slot;
  for (const std::string& path : found.pictures) {
    TPlannedPicture planned;
    planned.path = path;
    planned.outputPath = outputs.PathOf(path);
    planned.outputName = outputs.NameOf(path);
    LoadPicture(slot, path);
    if (slot.state == TPictureState::psUnreadable) {
      planned.reason = slot.skipReason;
    } else {
      planned.readable = true;
      planned.size = UprightSizeOf(slot, request.Rotate);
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
      // Still empty when an empty picture's decode did not throw, so the size rules judge that one
      // too.
      if (planned.reason.empty()) {
        try {
          planned.target = ComputeTargetSize(planned.size.width, planned.size.height, request);
          // An 800 x 600 picture with an 800 x 600 target counts as kept; its own size is still
          // checked below.
          if (planned.target == planned.size) planned.target.reset();
          const TTargetSize made = planned.target.value_or(planned.size);
          Bitmap::CheckSize(made.width, made.height);
        } catch (const std::exception& error) {
          // CheckSize can throw with the target already set; a failed picture must not show one.
          planned.target.reset();
          planned.reason = error.what();
        }
      }
    }
    // Asked only for pictures that would be written, so a failed one is never passed to Written.
    if (planned.readable && planned.reason.empty()) planned.replaces = outputs.Written(planned.outputPath, path);
    report(planned);
  }
  return found.notRead;
}

}  // namespace quorvel
