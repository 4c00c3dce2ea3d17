#include "convert/picture_job.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "core/paths.h"
#include "imageio/bitmap_file.h"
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
  slot.kind = SourceKindOf(path);
  if (slot.kind == TSourceKind::skNone) {
    slot.state = TPictureState::psNotAPicture;
    return;
  }
  try {
    if (slot.kind == TSourceKind::skBitmap) {
      ReadBitmapFile(path, slot.source);
      // An empty bitmap file reads as a picture of 0 x 0 pixels: nothing to
      // convert, and no size rule can apply to it.
      if (slot.source.Empty()) {
        slot.state = TPictureState::psUnreadable;
        slot.skipReason = kNoPixelsReason;
        return;
      }
    } else {
      slot.reader.ReadJpegFile(path);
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

TTargetSize FullSizeOf(const TPictureSlot& slot) {
  if (slot.kind == TSourceKind::skJpeg) return {slot.reader.Width(), slot.reader.Height()};
  return {slot.source.Width(), slot.source.Height()};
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

// Encodes picture at quality (held in 0..100) into writer's compressed
// data, writing nothing. The writer takes the picture over for the encoding
// and hands it back, so picture keeps its memory.
void EncodePicture(TJPEGWriter& writer, Bitmap& picture, int quality) {
  // The window's slider gives 0 to 100; anything else from another host is
  // held in that range rather than wrapped into a byte.
  writer.SetJpegQuality(static_cast<std::uint8_t>(std::clamp(quality, 0, 100)));
  writer.SetSourceBitmap(std::move(picture));
  try {
    writer.Compress();
  } catch (...) {
    picture = writer.TakeSourceBitmap();
    throw;
  }
  picture = writer.TakeSourceBitmap();
}

void Fail(TPictureSlot& slot, TPictureState state) noexcept {
  slot.state = state;
  slot.error = std::current_exception();
}

}  // namespace

void MakePicture(TPictureSlot& slot, Bitmap& scratch, const TConversionSettings& settings, bool fast,
                 const std::function<int()>& threadCount) noexcept {
  slot.settingsUsed = settings;
  slot.error = nullptr;
  const TTargetSize fullSize = FullSizeOf(slot);
  std::optional<TTargetSize> target;
  std::exception_ptr rulesError;
  try {
    target = ComputeTargetSize(fullSize.width, fullSize.height, settings);
  } catch (...) {
    rulesError = std::current_exception();
  }
  // Fast decoding needs the target first; without it the decoding comes
  // first, and its error is the one that counts.
  if (rulesError && fast) {
    slot.state = TPictureState::psFailed;
    slot.error = rulesError;
    return;
  }
  const bool resize = !rulesError && target && *target != fullSize;

  Bitmap* decoded = &slot.source;
  if (slot.kind == TSourceKind::skJpeg) {
    // A picture that keeps its size is decoded straight into place, no copy.
    decoded = resize ? &scratch : &slot.picture;
    try {
      slot.reader.SetDecodeScale(resize && fast ? FastDecodeScale(fullSize, target) : 1);
      slot.reader.SetFastDecoding(resize && fast);
      slot.reader.DecodeInto(*decoded);
    } catch (...) {
      Fail(slot, TPictureState::psDecodeFailed);
      return;
    }
  }
  if (rulesError) {
    slot.state = TPictureState::psFailed;
    slot.error = rulesError;
    return;
  }
  try {
    if (resize) ResizeInto(*decoded, slot.picture, *target, threadCount());
    slot.pictureIsSource = !resize && decoded == &slot.source;
    EncodePicture(slot.writer, slot.Picture(), settings.Quality);
    slot.state = TPictureState::psEncoded;
  } catch (...) {
    Fail(slot, TPictureState::psFailed);
  }
}

void EncodePictureAgain(TPictureSlot& slot, int quality) noexcept {
  slot.settingsUsed.Quality = quality;
  try {
    EncodePicture(slot.writer, slot.Picture(), quality);
    slot.state = TPictureState::psEncoded;
  } catch (...) {
    Fail(slot, TPictureState::psFailed);
  }
}

}  // namespace quorvel
