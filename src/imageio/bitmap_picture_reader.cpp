#include "core/errors.h"
#include "imageio/bitmap_file.h"

namespace quorvel {

namespace {

class TBitmapPictureReader final : public TPictureReader {
 public:
  const TPictureHeader& Header() const override { return header_; }
  // The picture read at Open, without a copy: the caller may convert it on
  // the way (to 24 bits), which keeps its colours for a second call.
  Bitmap& ReadPicture(const TDecodeRequest&, Bitmap&) override { return picture_; }

 protected:
  void OpenFile(const std::string& path) override {
    header_ = {};
    std::string damage;
    ReadBitmapFile(path, picture_, header_.iccProfile, damage);
    if (!damage.empty()) NoteDamage(damage);
    // An empty file reads as a picture of 0 x 0: nothing to convert, and no
    // size rule can apply to it.
    if (picture_.Empty()) throw EInvalidGraphic(kNoPixelsReason);
    header_.width = picture_.Width();
    header_.height = picture_.Height();
  }

 private:
  Bitmap picture_;
  TPictureHeader header_;
};

}  // namespace

bool IsBitmapFile(std::span<const std::uint8_t> firstBytes) {
  return firstBytes.size() >= 2 && firstBytes[0] == 'B' && firstBytes[1] == 'M';
}

std::unique_ptr<TPictureReader> MakeBitmapReader() { return std::make_unique<TBitmapPictureReader>(); }

}  // namespace quorvel
