#include "convert/picture_job.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "convert/paths.h"
#include "convert/size_rules.h"
#include "imageio/bitmap_file.h"

namespace quorvel {

TSourceKind SourceKindOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (EqualsIgnoringAsciiCase(extension, ".bmp")) return TSourceKind::skBitmap;
  for (const char* jpegExtension : {".jpg", ".jpeg", ".img"}) {
    if (EqualsIgnoringAsciiCase(extension, jpegExtension)) return TSourceKind::skJpeg;
  }
  return TSourceKind::skNone;
}

bool LoadPicture(TPictureWorkspace& workspace, TSourceKind kind, const std::string& path,
                 std::string& reason) noexcept {
  try {
    if (kind == TSourceKind::skBitmap) {
      ReadBitmapFile(path, workspace.fileBitmap);
    } else if (kind == TSourceKind::skJpeg) {
      workspace.reader.ReadJpegFile(path);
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

Bitmap& DecodeLoadedPicture(TPictureWorkspace& workspace, TSourceKind kind) {
  if (kind != TSourceKind::skJpeg) return workspace.fileBitmap;
  workspace.reader.DecodeToBitmap(workspace.jpegBitmap);
  return workspace.jpegBitmap;
}

void ShrinkAndWritePicture(TPictureWorkspace& workspace, Bitmap& picture,
                           const TConversionSettings& settings, const std::string& outputPath) {
  ApplySizeRules(picture, settings);
  // The window's slider gives 0 to 100; anything else from another host is
  // held in that range rather than wrapped into a byte.
  workspace.writer.SetJpegQuality(static_cast<std::uint8_t>(std::clamp(settings.Quality, 0, 100)));
  workspace.writer.SetSourceBitmap(picture);
  workspace.writer.WriteJpegFile(outputPath);
}

}  // namespace quorvel
