#include "convert/picture_preview.h"

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/platform/file_system.h"
#include "core/platform/processors.h"
#include "resample/orientation.h"

namespace quorvel {
namespace {

// The text a failure shows the user, as the run reports it.
std::string MessageOf(const std::exception_ptr& error) {
  if (!error) return MessageText(TMessage::msUnknownError);
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return MessageText(TMessage::msUnknownError);
  }
}

// The loaded picture of slot decoded whole, turned as a viewer turns it,
// in 24 bits, into shown; the failure's text, or empty.
std::string DecodeUpright(TPictureSlot& slot, TWorkBuffers& buffers, TRgbColour background, Bitmap& shown) {
  try {
    TDecodeRequest request;
    request.background = background;
    // The reader's own raster is not to be changed: shown is a copy.
    shown = slot.reader->ReadPicture(request, buffers.decoded);
    TurnUpright(shown, slot.reader->Header().pendingTurn);
    shown.SetPixelFormat(TPixelFormat::pf24bit);
    return {};
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    shown.Clear();
    return MessageOf(std::current_exception());
  }
}

}  // namespace

TPreviewMaker::TPreviewMaker(std::string scratchFolder)
    : scratchFile_(WithTrailingSeparator(scratchFolder) + "preview.jpg") {}

TPreviewSource TPreviewMaker::Source(const std::string& path, TRgbColour background) {
  TPreviewSource source;
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(platform::FileSystemPath(path), error);
  if (!error) source.fileBytes = bytes;
  LoadPicture(slot_, path);
  if (slot_.state != TPictureState::psLoaded) {
    source.error = slot_.skipReason;
    return source;
  }
  source.size = UprightSizeOf(slot_, true);
  source.error = DecodeUpright(slot_, buffers_, background, source.picture);
  return source;
}

TPreviewOutput TPreviewMaker::Output(const std::string& path, const TConversionRequest& request) {
  TPreviewOutput output;
  LoadPicture(slot_, path);
  if (slot_.state != TPictureState::psLoaded) {
    output.skipped = true;
    output.error = slot_.skipReason;
    return output;
  }
  // A picture made alone gets every thread the run has (TPipeline).
  const int threads = request.Jobs > 0 ? request.Jobs : UsableProcessorCount();
  MakePicture(slot_, buffers_, request, [threads] { return threads; });
  if (slot_.state != TPictureState::psEncoded) {
    output.error = MessageOf(slot_.error);
    return output;
  }
  output.overSizeLimit = slot_.overSizeLimit;
  output.metadataWarning = slot_.metadataWarning;
  output.damage = slot_.damage;
  try {
    // Through a file, as the run writes it: what is read back is what the
    // run's output file holds.
    slot_.writer.WriteJpegFile(scratchFile_);
    ReadWholeFile(scratchFile_, output.bytes);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    output.error = MessageOf(std::current_exception());
    return output;
  }
  LoadPicture(outputSlot_, scratchFile_);
  if (outputSlot_.state != TPictureState::psLoaded) {
    output.error = outputSlot_.skipReason;
    return output;
  }
  output.size = UprightSizeOf(outputSlot_, true);
  output.error = DecodeUpright(outputSlot_, buffers_, request.Background, output.picture);
  return output;
}

}  // namespace quorvel
