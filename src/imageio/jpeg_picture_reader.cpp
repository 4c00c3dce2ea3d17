/*
 * Adapts TJPEGReader to the TPictureReader interface, for whole pictures and for rows in bands.
 * Opening a file fills the header from its markers; each decode then derives its scale from that
 * header and the request, so a file must be opened first. Row decoding starts with BeginRows, and
 * gray rows pass through an index buffer on their way to 24 bits.
 */
#include <span>
#include <vector>

#include "imageio/exif_orientation.h"
#include "imageio/jpeg_reader.h"

namespace quorvel {

namespace {

class TJpegPictureReader final : public TPictureReader {
 public:
  const TPictureHeader& Header() const override { return header_; }
  bool GivesRows() const override { return true; }

  Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) override {
    Configure(request);
    reader_.DecodeToBitmap(buffer);
    NoteWarning();
    return buffer;
  }

  std::uint64_t DecodeBufferBytes() const override { return reader_.DecodeBufferBytes(); }

 protected:
  void OpenFile(const std::string& path) override {
    // Cleared first, so a failed open leaves no size or metadata of the previous file.
    header_ = {};
    // Kept open rather than read: the compressed data of a huge picture
    // never sits in memory whole.
    reader_.ReadJpegFile(path);
    header_.width = reader_.Width();
    header_.height = reader_.Height();
    header_.iccProfile = reader_.IccProfile();
    header_.metadata = reader_.Metadata();
    header_.pendingTurn = ReadExifOrientation(header_.metadata.exif);
    NoteWarning();
  }

  TRowsSize BeginRows(const TDecodeRequest& request) override {
    Configure(request);
    const TJPEGRowLayout& layout = reader_.StartRows();
    // The size after DCT scaling, which can be smaller than the header's.
    return {layout.width, layout.height};
  }

  std::int32_t DecodeRows(std::span<std::uint8_t* const> rows) override {
    const std::int32_t got = DecodeRowsOf(rows);
    NoteWarning();
    return got;
  }

 private:
  std::int32_t DecodeRowsOf(std::span<std::uint8_t* const> rows) {
    // The reference outlives the last row: the reader drops its decode then but keeps this layout.
    const TJPEGRowLayout& layout = reader_.RowLayout();
    if (layout.format != TPixelFormat::pf8bit) return reader_.ReadRows(rows);
    // Gray: palette indices first, then their colours, as the whole raster
    // turns them into 24 bits.
    indexRows_.resize(layout.rowBytes * rows.size());
    indexRowStarts_.resize(rows.size());
    // Set again on each call, since the resize may have moved the buffer.
    for (std::size_t i = 0; i < rows.size(); ++i) indexRowStarts_[i] = indexRows_.data() + layout.rowBytes * i;
    const std::int32_t got = reader_.ReadRows(indexRowStarts_);
    for (std::int32_t i = 0; i < got; ++i) {
      PaletteRowToBgr(indexRowStarts_[static_cast<std::size_t>(i)], layout.width, layout.palette,
                      rows[static_cast<std::size_t>(i)]);
    }
    return got;
  }

  // libjpeg's warnings say it decoded past damage: data cut short, or
  // spoilt.
  void NoteWarning() {
    if (!reader_.FirstWarning().empty()) NoteDamage("JPEG file: " + reader_.FirstWarning());
  }

  void Configure(const TDecodeRequest& request) {
    // Settings persist in the reader, so both are set for every decode. For 4000 x 3000 and a
    // target of 500 x 375, 1/8 gives 500 x 375, less than twice the target; 1/4 gives 1000 x 750
    // and is taken.
    reader_.SetDecodeScale(request.fast ? TJPEGReader::FastDecodeScale(header_.width, header_.height,
                                                                       request.targetWidth, request.targetHeight)
                                        : 1);
    reader_.SetFastDecoding(request.fast);
  }

  TJPEGReader reader_;
  TPictureHeader header_;
  std::vector<std::uint8_t> indexRows_;  // a gray file's rows as decoded
  std::vector<std::uint8_t*> indexRowStarts_;
};

}  // namespace

bool IsJpegFile(std::span<const std::uint8_t> firstBytes) {
  // The start-of-image marker; fewer than two bytes never match.
  return firstBytes.size() >= 2 && firstBytes[0] == 0xFF && firstBytes[1] == 0xD8;
}

std::unique_ptr<TPictureReader> MakeJpegReader() { return std::make_unique<TJpegPictureReader>(); }

}  // namespace quorvel
