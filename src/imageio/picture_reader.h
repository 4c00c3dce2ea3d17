#pragma once
// What every picture reader answers, whatever its file format: is this file
// mine (from its first bytes, not its name), what does its header say (size,
// colour profile, Exif, orientation), and its pixels, row by row where the
// format allows it or as one whole raster. Each format is a room of its own
// that declares its entry, with its reader, beside it (picture_format.h);
// the format table (convert/picture_formats) gathers the entries.
//
// The pixels every reader gives are those the resize and the JPEG writer
// take: blue, green, red bytes, 8 bits a channel. On the way,
//   - transparency is composited onto the background of the request (JPEG
//     has none): out = (colour x alpha + background x (max - alpha)) / max,
//     rounded to nearest, in the file's own depth;
//   - 16-bit channels round to 8 bits as (v x 255 + 32767) / 65535;
//   - gray becomes gray in all three channels, without dithering (a gray
//     JPEG file keeps its dithered 236 levels: that step is JPEG's own).
//
// Damage. A file whose library decodes past damage (data cut short, a
// checksum that does not match, the library's warnings) still gives a
// picture: the pixels the file does not give are mid-gray, kMissingLevel in
// every channel, as libjpeg gives a JPEG's missing blocks, and Damage()
// says what was wrong, so that the caller can list the picture apart or
// refuse it. A file of which nothing can be decoded, or that the library
// cannot decode consistently, fails as before.
//
// A reader serves file after file and keeps its buffers from one to the
// next. It is used by one thread at a time; different readers share
// nothing that changes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/orientation.h"
#include "imageio/metadata_blocks.h"

namespace quorvel {

// A colour of the output: what transparent pixels become.
struct TRgbColour {
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  friend bool operator==(const TRgbColour&, const TRgbColour&) = default;
};

// What a file's header tells before any pixel is decoded.
struct TPictureHeader {
  // The sides of the rows a full decode gives: after appliedTurn, before
  // pendingTurn.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The ICC colour profile exactly as stored (decompressed where the format
  // compresses it); empty when there is none.
  std::vector<std::uint8_t> iccProfile;
  // The metadata for what an output keeps (metadata_policy.h), not checked:
  // Exif as TIFF bytes (a JPEG APP1 payload without its "Exif\0\0", a PNG
  // eXIf chunk as it is), and for JPEG files their XMP and IPTC too. Empty
  // blocks where the file has none.
  TMetadataBlocks metadata;
  // The turn the reader makes itself before it gives the pixels: a HEIF's
  // own transformations (rotation, mirror), which libheif applies. The
  // stored picture, which metadata describes, is the one before it.
  TOrientation appliedTurn;
  // The turn the pixels the reader gives still need to stand upright: the
  // Exif orientation (JPEG, PNG, WebP) or the TIFF Orientation tag;
  // upright when the file says nothing, and for a reader that turns the
  // pixels itself, whatever an Exif orientation beside its own
  // transformations says: a turn is made once, never twice.
  TOrientation pendingTurn;

  friend bool operator==(const TPictureHeader&, const TPictureHeader&) = default;
};

// What a caller asks of one decode.
struct TDecodeRequest {
  TRgbColour background{};
  // The picture is shrunk afterwards to targetWidth x targetHeight, and the
  // reader may decode it the cheaper way: at a reduced size, each side at
  // least twice the target's, and with faster arithmetic. Not the pixels of
  // a full decode. Off (or a target side below 1): the full size, exactly.
  bool fast = false;
  std::int32_t targetWidth = 0;
  std::int32_t targetHeight = 0;
};

// The size of the rows a decode gives: the stored size, or less with fast.
struct TRowsSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class TPictureReader {
 public:
  virtual ~TPictureReader() = default;

  // Opens the file and reads its header, ending whatever the reader held
  // before; no pixel is decoded where the format allows (a bitmap file is
  // read whole here). Throws EFOpenError (cannot be opened, or not a
  // regular file), EReadError, EOutOfMemory, and the format's own errors
  // (a kind of EInvalidGraphic) for a file it cannot read; a message of our
  // own names the format and the fault, not the file, which its caller
  // names: PNG file: <what is wrong>.
  void Open(const std::string& path);

  // The header of the file opened last; valid from a successful Open on.
  virtual const TPictureHeader& Header() const = 0;

  // Whether the file opened last can be given row by row (StartRows,
  // ReadRows) with no raster of the picture anywhere, in memory for a few
  // rows. It may depend on the file: an interlaced PNG cannot.
  virtual bool GivesRows() const { return false; }

  // Starts decoding the picture row by row; returns the size of the rows.
  // Throws EInvalidGraphicOperation when the file gives no rows, and what a
  // decode throws. No raster limit applies.
  TRowsSize StartRows(const TDecodeRequest& request);

  // Decodes the next rows into rows[0], rows[1], ...: width x 3 bytes each
  // (blue, green, red, no padding; nothing beyond is written). Every row
  // comes or the decode fails: it returns rows.size(), or the rows left at
  // the end of the picture, and 0 after its last row. A failure throws and
  // ends the decode (the rows of that call are then undefined); a reader
  // whose rows end before the picture does throws EInvalidGraphicOperation.
  std::int32_t ReadRows(std::span<std::uint8_t* const> rows);

  // Decodes the whole picture and returns it: in buffer (its memory reused)
  // or in a raster the reader keeps, valid until the reader's next Open.
  // The caller may convert its pixel format, keeping its colours, but not
  // change its pixels: a second call gives the same picture. The same
  // colours as the rows; the pixel format is the reader's choice (24 bits,
  // or what the file holds, such as a gray JPEG's 8-bit palette).
  // Bitmap::kMaxPixels holds: a larger picture throws EOutOfResources
  // before its pixel memory is taken. Throws what a decode throws.
  virtual Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) = 0;

  // Why the picture of the file opened last is not the sound picture of a
  // sound file: the first damage the reader decoded past, at Open or in a
  // decode, in the words of its messages (PNG file: the file ends before its
  // picture does). Final once a decode has given its last row or
  // ReadPicture has returned; empty when none was met. Open starts anew.
  const std::string& Damage() const { return damage_; }

  // The memory a decode of the file opened last takes beyond a few rows
  // and the raster (a progressive JPEG's coefficients), so that a caller
  // that decodes several files at once can keep their sum in bounds.
  virtual std::uint64_t DecodeBufferBytes() const { return 0; }

 protected:
  // Open's work, for the format.
  virtual void OpenFile(const std::string& path) = 0;
  // For a reader that gives rows: StartRows's work, called only when
  // GivesRows() says yes.
  virtual TRowsSize BeginRows(const TDecodeRequest& request);
  // ReadRows's work: decodes up to rows.size() rows, never asked for more
  // than the picture has left, and returns how many; a reader that cannot
  // give one more throws, or, for damage it decodes past, calls
  // EndPictureData and returns the rows it did give.
  virtual std::int32_t DecodeRows(std::span<std::uint8_t* const> rows);

  // Notes damage the reader decoded past; the first reason is the one kept.
  void NoteDamage(std::string reason);
  // For DecodeRows: the file's picture data ends after the rows given so
  // far (cut short, or damaged beyond decoding on). Notes reason as damage;
  // the rows still to come are given as kMissingLevel gray, and DecodeRows
  // is not called again in this decode.
  void EndPictureData(std::string reason);

 private:
  std::int32_t rowsGiven_ = 0;  // of the row decode in progress
  std::int32_t rowsLeft_ = 0;
  std::int32_t rowsWidth_ = 0;
  bool dataEnded_ = false;  // of the row decode in progress: the rest is gray
  std::string damage_;
};

// What the pixels a damaged file does not give are, in every channel.
inline constexpr std::uint8_t kMissingLevel = 128;

// The most memory a decode may take beyond the raster and a few rows: a
// progressive JPEG's coefficients, or a picture a library decodes whole
// before its pixels become rows (an interlaced PNG, a WebP with alpha).
inline constexpr std::uint64_t kMaxDecodeBufferBytes = std::uint64_t{1} << 30;

// How many of its first bytes a file shows to tell its format.
inline constexpr std::size_t kSignatureBytes = 64;

}  // namespace quorvel
