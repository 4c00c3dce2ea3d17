#include "convert/picture_job.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "core/paths.h"
#include "imageio/bitmap_file.h"
#include "imageio/exif_orientation.h"
#include "resample/orientation.h"
#include "resample/resample.h"

namespace quorvel {

TSourceKind SourceKindOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (EqualsIgnoringAsciiCase(extension, ".bmp")) return TSourceKind::skBitmap;
  for (const char* jpegExtension : {".jpg", ".jpeg", ".img"}) {
    if (EqualsIgnoringAsciiCase(extension, jpegExtension)) return TSourceKind::skJpeg;
  }
  return TSourceKind::skNone;
}

void LoadPicture(TPictureSlot& slot, const std::string& path) noexcept {
  slot.error = nullptr;
  slot.orientation = 1;
  slot.kind = SourceKindOf(path);
  if (slot.kind == TSourceKind::skNone) {
    slot.state = TPictureState::psNotAPicture;
    return;
  }
  try {
    if (slot.kind == TSourceKind::skBitmap) {
      ReadBitmapFile(path, slot.source, slot.colourProfile);
      // An empty bitmap file reads as a picture of 0 x 0 pixels: nothing to
      // convert, and no size rule can apply to it.
      if (slot.source.Empty()) {
        slot.state = TPictureState::psUnreadable;
        slot.skipReason = kNoPixelsReason;
        return;
      }
    } else {
      // Kept open rather than read: the compressed data of a huge picture
      // never sits in memory whole.
      slot.reader.OpenJpegFile(path);
      slot.colourProfile = slot.reader.IccProfile();
      slot.orientation = ReadExifOrientation(slot.reader.ExifPayload());
    }
    slot.state = TPictureState::psLoaded;
  } catch (const std::exception& error) {
    slot.state = TPictureState::psUnreadable;
    try {
      slot.skipReason = error.what();
    } catch (...) {
    }
  } catch (...) {
    slot.state = TPictureState::psUnreadable;
  }
}

namespace {

// The stored sides of the loaded picture.
TTargetSize StoredSizeOf(const TPictureSlot& slot) {
  if (slot.kind == TSourceKind::skJpeg) return {slot.reader.Width(), slot.reader.Height()};
  return {slot.source.Width(), slot.source.Height()};
}

}  // namespace

TTargetSize UprightSizeOf(const TPictureSlot& slot, bool rotate) {
  const TTargetSize stored = StoredSizeOf(slot);
  if (rotate && OrientationSwapsSides(slot.orientation)) return {stored.height, stored.width};
  return stored;
}

int FastDecodeScale(TTargetSize fullSize, const std::optional<TTargetSize>& target) {
  if (!target || target->width <= 0 || target->height <= 0) return 1;
  for (int scale : {8, 4, 2}) {
    // 64 bits: twice a side near the 32-bit limit must not wrap.
    if (TJPEGReader::ScaledSide(fullSize.width, scale) >= 2 * std::int64_t{target->width} &&
        TJPEGReader::ScaledSide(fullSize.height, scale) >= 2 * std::int64_t{target->height}) {
      return scale;
    }
  }
  return 1;
}

void ResizeInto(Bitmap& source, Bitmap& target, TTargetSize size, int threadCount) {
  const TPixelFormat format = source.PixelFormat();
  // Decoded pictures are 24-bit colour or 8-bit gray with a palette; the
  // engine resamples the gray ones as a 24-bit copy and gives 24 bits back,
  // which converting the source itself matches. Anything else, and the
  // sides the engine refuses, take the engine's own way on a copy, so that
  // the source stays as it is for making the picture again.
  if ((format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit) || size.width < 0 ||
      size.height < 0) {
    target = source;
    ResizeBitmapInPlace(target, nullptr, size.width, size.height, TResampleMode::rmMitchell,
                        threadCount);
    return;
  }
  // Emptied first, so that old pixels are neither converted nor turned round.
  target.SetSize(0, 0);
  target.SetTopDown(false);
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetPalette({});
  // The pass sets every pixel.
  target.SetSizeForOverwrite(size.width, size.height);
  ResampleInto(source, target, nullptr, nullptr, TResampleMode::rmMitchell, threadCount);
}

namespace {

// Encodes picture at quality (held in 0..100) with the colour profile into
// writer's compressed data, writing nothing. The writer takes the picture
// over for the encoding and hands it back, so picture keeps its memory.
void EncodePicture(TJPEGWriter& writer, Bitmap& picture, int quality,
                   const std::vector<std::uint8_t>& colourProfile) {
  // The window's slider gives 0 to 100; anything else from another host is
  // held in that range rather than wrapped into a byte.
  writer.SetJpegQuality(static_cast<std::uint8_t>(std::clamp(quality, 0, 100)));
  writer.SetSourceBitmap(std::move(picture), colourProfile);
  try {
    writer.Compress();
  } catch (...) {
    picture = writer.TakeSourceBitmap();
    throw;
  }
  picture = writer.TakeSourceBitmap();
}

void Fail(TPictureSlot& slot, TPictureState state, std::exception_ptr error) noexcept {
  slot.state = state;
  slot.error = std::move(error);
}

}  // namespace

void MakePicture(TPictureSlot& slot, TWorkBuffers& buffers, const TConversionSettings& settings,
                 const TMakeOptions& options, const std::function<int()>& threadCount) noexcept {
  slot.settingsUsed = settings;
  slot.error = nullptr;
  const int orientation = options.rotate ? slot.orientation : 1;
  const TTargetSize upright = UprightSizeOf(slot, options.rotate);
  std::optional<TTargetSize> target;
  std::exception_ptr rulesError;
  try {
    target = ComputeTargetSize(upright.width, upright.height, settings);
  } catch (...) {
    rulesError = std::current_exception();
  }
  // Fast decoding needs the target first; without it the decoding comes
  // first, and its error is the one that counts.
  if (rulesError && options.fast) return Fail(slot, TPictureState::psFailed, rulesError);
  const bool resize = !rulesError && target && *target != upright;

  Bitmap* picture = &slot.source;
  if (slot.kind == TSourceKind::skJpeg) {
    try {
      slot.reader.SetDecodeScale(resize && options.fast ? FastDecodeScale(upright, target) : 1);
      slot.reader.SetFastDecoding(resize && options.fast);
      slot.reader.DecodeInto(buffers.decoded);
    } catch (...) {
      return Fail(slot, TPictureState::psDecodeFailed, std::current_exception());
    }
    picture = &buffers.decoded;
  }
  if (rulesError) return Fail(slot, TPictureState::psFailed, rulesError);
  try {
    if (orientation != 1) {
      TurnUprightInto(*picture, orientation, buffers.upright);
      picture = &buffers.upright;
    }
    if (resize) {
      ResizeInto(*picture, buffers.resized, *target, threadCount());
      picture = &buffers.resized;
    }
    EncodePicture(slot.writer, *picture, settings.Quality, slot.colourProfile);
    slot.state = TPictureState::psEncoded;
  } catch (...) {
    Fail(slot, TPictureState::psFailed, std::current_exception());
  }
}

}  // namespace quorvel
