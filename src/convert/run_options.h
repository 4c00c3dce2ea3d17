#pragma once
// How a conversion run uses the machine and what it does at a failure and
// with same-named files.

#include <cstdint>
#include <string>

#include "convert/picture_formats.h"
#include "imageio/metadata_policy.h"
#include "imageio/picture_reader.h"

namespace quorvel {

// The default is the desktop program's run.
struct TRunOptions {
  // Threads that convert: with more than 1, that many workers read,
  // decode, shrink and encode pictures ahead while the calling thread
  // writes them in list order; 1 is the plain sequential run on the calling
  // thread; 0 is one per processor the process may use.
  int jobs = 0;
  // Decodes JPEG sources at 1/2, 1/4 or 1/8 of their size (the JPEG
  // library's scaling in the DCT) as far as each side stays at least twice
  // the target's, then resamples to the target. Faster, and not the same
  // pixels as the full decode. The target is still computed from the full
  // size. With it, a JPEG file's settings are read before its decoding.
  bool fastDecode = false;
  // A failure at a file (decoding, size rules, resizing, encoding, writing)
  // is reported and the run goes on with the next file, instead of ending.
  bool keepGoing = false;
  // Each output goes under its source's sub-folder path inside the output
  // folder ("FOLDER/a/b/x.jpg" to "FOLDER/downsampeled/a/b/x.jpg"), the
  // sub-folders made as needed, so that no two sources share an output. A
  // sub-folder that cannot be made is a failure at that file.
  bool keepTree = false;
  // A source whose Exif data says its pixels are stored turned or
  // mirrored is turned upright (whole pixels moved, nothing resampled)
  // before the size rules, which then apply to the picture as people see
  // it. Off, the stored pixels are converted as they are.
  bool rotate = true;
  // The most bytes an output file may have; 0: no limit. Each picture is
  // encoded at the highest quality, up to the settings' Quality, whose file
  // fits (see MakePicture); one that fits at no quality is written at
  // quality 1 and reported (ReportOverSizeLimit), which is no failure.
  std::uint64_t maxFileBytes = 0;
  // The folder the outputs go into instead of the folder's "downsampeled",
  // made with the folders on its way as needed. Pictures in it are not
  // converted when it lies inside the folder. Refused (before anything is
  // written) when it is the folder itself or holds pictures being
  // converted where outputs would go (with keepTree, in a sub-folder).
  std::string outputFolder = {};
  // What transparent pixels become: JPEG has no transparency.
  TRgbColour background{};
  // The formats converted (their files found by the walk).
  TFormatSet formats = DefaultFormats();
  // What each output keeps of its source's metadata (metadata_policy.h).
  TMetadataPolicy metadata = TMetadataPolicy::mpPhoto;
  // Each output gets its source's modification time, so that what sorts by
  // file date sorts the pictures as they were taken; off, the time of
  // writing.
  bool keepDates = true;
};

}  // namespace quorvel
