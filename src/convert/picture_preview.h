#pragma once
// One picture of a folder made as the run would make it, to be looked at
// before a run: its output's bytes are those the run writes for that file
// with the same request (the same LoadPicture and MakePicture, written by
// the same writer), decoded again for showing, and the source decoded for
// showing beside it. Both are upright as a viewer shows them.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_request.h"
#include "convert/picture_job.h"
#include "convert/size_rules.h"
#include "core/bitmap.h"

namespace quorvel {

// The source picture, as a viewer shows it.
struct TPreviewSource {
  std::uint64_t fileBytes = 0;  // the file's size on disk
  // Its sides as people see it (turned by its orientation); 0 x 0 when its
  // header could not be read.
  TTargetSize size;
  // Decoded, turned upright, 24 bits; empty when it could not be.
  Bitmap picture;
  // Why picture is empty; empty when it is not.
  std::string error;
};

// The output the run would write for the file.
struct TPreviewOutput {
  // Exactly the bytes the run writes into the output file; empty when the
  // run would write none.
  std::vector<std::uint8_t> bytes;
  TTargetSize size;  // of the output picture; 0 x 0 without one
  // bytes decoded, turned upright by their own orientation (a run that
  // does not turn keeps the source's), 24 bits; empty when they could not
  // be decoded.
  Bitmap picture;
  // With a file-size limit: not even quality 1 is within it (the run
  // writes these bytes and reports it).
  bool overSizeLimit = false;
  // Why the output lacks the source's metadata, or empty.
  std::string metadataWarning;
  // The damage the source's reader decoded past, as the run reports it, or
  // empty.
  std::string damage;
  // Why there are no bytes, in the run's words: the reason the run skips
  // the file (skipped) or the failure it reports at it; or, with bytes,
  // why they could not be decoded for showing. Empty when all is there.
  std::string error;
  bool skipped = false;
};

// Makes previews one after another on one thread, keeping its memory from
// one to the next. Not for use by two threads at once.
class TPreviewMaker {
 public:
  // scratchFolder: an existing folder of the caller's in which the maker
  // keeps one file of its own (the last output, written as the run writes
  // it, to be decoded); nothing else there is touched.
  explicit TPreviewMaker(std::string scratchFolder);
  TPreviewMaker(const TPreviewMaker&) = delete;
  TPreviewMaker& operator=(const TPreviewMaker&) = delete;

  // The source at path, decoded with background behind transparent
  // pixels. Failures are in the result; throws only std::bad_alloc.
  TPreviewSource Source(const std::string& path, TRgbColour background);

  // What the run asked by request writes for the file at path, with the
  // threads the run would give a picture it makes alone. Failures are in
  // the result; throws only std::bad_alloc.
  TPreviewOutput Output(const std::string& path, const TConversionRequest& request);

 private:
  std::string scratchFile_;
  TPictureSlot slot_;        // the source, made as the run makes it
  TPictureSlot outputSlot_;  // the output's file, read back
  TWorkBuffers buffers_;
};

}  // namespace quorvel
