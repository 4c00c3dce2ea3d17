#pragma once
// What a conversion run is asked to do: every choice of the run in one
// value, which its caller builds once (the window from its controls and its
// Options, the command line from its options) and hands to RunConversion.
// The run works on its own copy: nothing the caller changes later reaches it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/picture_formats.h"
#include "imageio/jpeg_coding.h"
#include "imageio/metadata_policy.h"
#include "imageio/picture_reader.h"

namespace quorvel {

// The default is the desktop program's first run: quality 100 at 100 %, every
// format read, into the folder's "downsampeled".
struct TConversionRequest {
  // --- Which pictures --------------------------------------------------
  // The folder to convert, as the caller names it: a full path without a
  // trailing separator, except a root's own.
  std::string Folder;
  // The formats converted (their files found by the walk).
  TFormatSet Formats = DefaultFormats();
  // The files to convert instead of those the walk below Folder finds
  // (quorvel-batch --files-from), in this order: paths below Folder, as
  // Folder and its separator begin them. They go through the walk's rules:
  // only the names of the formats chosen are converted, those of formats
  // never read are counted, those in the output folder are passed over,
  // and a file named twice is converted once. Their outputs are named and
  // placed as the walk's would be, and their names give way to the
  // pictures beside them as to those of a walk, listed or not, so that any
  // split of a list over several runs gives each file the output one run
  // gives it (with the tree kept; flat, same-named files of different
  // folders meet only within one run).
  std::optional<std::vector<std::string>> ListedFiles;

  // --- What each picture becomes (the size rules: size_rules.h) ---------
  int Quality = 100;                 // JPEG quality, 0 to 100
  int RelativePercent = 100;         // 0 to 100; 0 means no resizing
  std::int32_t TargetWidth = 0;      // 0: follows the aspect ratio ("Auto")
  std::int32_t TargetHeight = 0;     // 0: follows the aspect ratio ("Auto")
  std::int32_t SizeThreshold = 0;    // 0: all pictures
  // With both sides set (above 0): the picture keeps its aspect ratio and
  // gets the largest size that fits inside TargetWidth x TargetHeight, and
  // one already inside keeps its size. Off, it gets exactly that size.
  bool FitInsideBox = false;
  // The most bytes an output file may have; 0: no limit. Each picture is
  // encoded at the highest quality, up to Quality, whose file fits (see
  // MakePicture); one that fits at no quality is written at quality 1 and
  // reported (TReportOverSizeLimit), which is no failure.
  std::uint64_t MaxFileBytes = 0;
  // A source whose Exif data says its pixels are stored turned or mirrored
  // is turned upright (whole pixels moved, nothing resampled) before the
  // size rules, which then apply to the picture as people see it. Off, the
  // stored pixels are converted as they are.
  bool Rotate = true;
  // How each output is coded beyond its quality (jpeg_coding.h): the
  // Huffman tables, progressive or not, the colours' sampling. The default
  // is the stream the desktop program has always written.
  TJpegCoding JpegCoding;
  // What transparent pixels become: JPEG has no transparency.
  TRgbColour Background{};
  // What each output keeps of its source's metadata (metadata_policy.h).
  TMetadataPolicy Metadata = TMetadataPolicy::mpPhoto;
  // Decodes JPEG sources at 1/2, 1/4 or 1/8 of their size (the JPEG
  // library's scaling in the DCT), and WebP sources scaled by their
  // decoder, as far as each side stays at least twice the target's, then
  // resamples to the target. Faster, and not the same pixels as the full
  // decode. The target is still computed from the full size.
  bool FastDecode = false;

  // --- Where the outputs go ---------------------------------------------
  // The folder the outputs go into instead of the folder's "downsampeled",
  // made with the folders on its way as needed; empty: "downsampeled".
  // Pictures in it are not converted when it lies inside the folder.
  // Refused (before anything is written) when it is the folder itself or
  // holds pictures being converted where outputs would go (with KeepTree,
  // in a sub-folder).
  std::string OutputFolder;
  // Each output goes under its source's sub-folder path inside the output
  // folder ("FOLDER/a/b/x.jpg" to "FOLDER/downsampeled/a/b/x.jpg"), the
  // sub-folders made as needed, so that no two sources share an output. A
  // sub-folder that cannot be made is a failure at that file.
  bool KeepTree = false;
  // The outputs go next to their sources, in the folder's tree, instead of
  // into an output folder (OutputFolder is then not used). Refused before
  // anything is written when an output would take the name of a source or
  // of any file there already: beside the pictures no output replaces a
  // file, so a second run over the same folder is refused too.
  bool Beside = false;
  // How the outputs are named (name_pattern.h): "{name}_small.jpg",
  // "{date}/{n}.jpg", the fields {name}, {ext}, {width}, {height}, {date}
  // and {n}, '/' for a folder. Empty: a JPEG or bitmap source keeps its
  // name, another gets ".jpg" in place of its extension (output_names.h).
  // A pattern that is none is refused before anything is written.
  std::string NamePattern;
  // Each output gets its source's modification time, so that what sorts by
  // file date sorts the pictures as they were taken; off, the time of
  // writing.
  bool KeepDates = true;

  // --- How the run goes -------------------------------------------------
  // Threads that convert: with more than 1, that many workers read,
  // decode, shrink and encode pictures ahead while the calling thread
  // writes them in list order; 1 is the plain sequential run on the calling
  // thread; 0 is one per processor the process may use.
  int Jobs = 0;
  // A failure at a file (decoding, size rules, resizing, encoding, writing)
  // is reported and the run goes on with the next file, instead of ending.
  // A full disk ends the run all the same (TReportOutputFull).
  bool KeepGoing = false;
  // A picture its reader decoded past damage in its file (cut short, a
  // checksum that does not match, the library's warnings: see
  // TPictureReader::Damage) fails as a picture that cannot be decoded does,
  // instead of being converted and reported (TReportDamaged).
  bool FailOnDamage = false;

  friend bool operator==(const TConversionRequest&, const TConversionRequest&) = default;
};

}  // namespace quorvel
