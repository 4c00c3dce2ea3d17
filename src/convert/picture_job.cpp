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

bool LoadPicture(TPictureSlot& slot, Bitmap& scratch, const std::string& path,
                 std::string& reason) noexcept {
  try {
    slot.kind = SourceKindOf(path);
    if (slot.kind == TSourceKind::skBitmap) {
      ReadBitmapFile(path, scratch);
    } else if (slot.kind == TSourceKind::skJpeg) {
      slot.reader.ReadJpegFile(path);
    }
    return true;
  } catch (const std::exception& error) {
    // Any failure to load, out of memory included, only skips the file.
    try {
      reason = error.what();
    } catch (...) {
    }
    return false;
  } catch (...) {
    return false;
  }
}

TTargetSize FullSizeOf(const TPictureSlot& slot, const Bitmap& scratch) {
  if (slot.kind == TSourceKind::skJpeg) return {slot.reader.Width(), slot.reader.Height()};
  return {scratch.Width(), scratch.Height()};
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

void DecodeLoadedPicture(TPictureSlot& slot, int scale, bool fast, Bitmap& target) {
  if (slot.kind != TSourceKind::skJpeg) return;
  slot.reader.SetDecodeScale(scale);
  slot.reader.SetFastDecoding(fast);
  slot.reader.DecodeInto(target);
}

void ResizeInto(Bitmap& source, Bitmap& target, TTargetSize size, int threadCount) {
  const TPixelFormat format = source.PixelFormat();
  // Decoded pictures are 24-bit colour or 8-bit gray with a palette; the
  // engine resamples the gray ones as a 24-bit copy and gives 24 bits back,
  // which converting the source itself matches. Anything else, and the
  // sides the engine refuses, take the engine's own way.
  if ((format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit) || size.width < 0 ||
      size.height < 0) {
    ResizeBitmapInPlace(source, nullptr, size.width, size.height, TResampleMode::rmMitchell,
                        threadCount);
    std::swap(source, target);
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

Bitmap& ShrinkPicture(TPictureSlot& slot, Bitmap& scratch, const std::optional<TTargetSize>& target,
                      int threadCount) {
  if (!target || (target->width == scratch.Width() && target->height == scratch.Height())) {
    return scratch;
  }
  ResizeInto(scratch, slot.picture, *target, threadCount);
  return slot.picture;
}

void MakePicture(TPictureSlot& slot, Bitmap& scratch, const TConversionSettings& settings, bool fast,
                 const std::function<int()>& threadCount, bool* decoded) {
  bool ignored = false;
  bool& done = decoded != nullptr ? *decoded : ignored;
  done = false;
  const TTargetSize fullSize = FullSizeOf(slot, scratch);
  std::optional<TTargetSize> target;
  try {
    target = ComputeTargetSize(fullSize.width, fullSize.height, settings);
  } catch (...) {
    if (!fast) {
      DecodeLoadedPicture(slot, 1, false, scratch);
      done = true;
    }
    throw;
  }
  const bool resize = target && *target != fullSize;
  if (slot.kind == TSourceKind::skJpeg && !resize) {
    // Left as it is: decoded straight into the slot, no copy.
    DecodeLoadedPicture(slot, 1, false, slot.picture);
    done = true;
    return;
  }
  DecodeLoadedPicture(slot, fast ? FastDecodeScale(fullSize, target) : 1, fast, scratch);
  done = true;
  if (&ShrinkPicture(slot, scratch, target, resize ? threadCount() : 1) == &scratch) {
    std::swap(scratch, slot.picture);
  }
}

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

void WritePicture(TJPEGWriter& writer, Bitmap& picture, int quality, const std::string& outputPath) {
  EncodePicture(writer, picture, quality);
  writer.WriteJpegFile(outputPath);
}

}  // namespace quorvel
