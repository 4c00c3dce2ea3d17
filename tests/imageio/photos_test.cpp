// Every JPEG in a folder of photographs decodes and writes back as the
// conversion run does (quality 90), with its colour profile, and the written
// file decodes to the same size; decoded row by row from the open file it
// gives the same rows, and its rows encode to the same bytes. The folder is
// the one QUORVEL_PHOTO_DIR names (your own photographs), else the JPEG
// seeds of the fuzz target: one file of each kind cameras and editors write
// (baseline, progressive, gray, CMYK, RGB, arithmetic, restart markers, ICC
// and Exif). With QUORVEL_PHOTO_OUT the outputs are kept there for a look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "core/file_io.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

// One photograph through both reads and both writes; throws what they throw.
void CheckPhoto(const std::filesystem::path& photo, const std::filesystem::path& out) {
  TJPEGReader reader;
  TJPEGWriter writer;
  Bitmap picture;
  reader.ReadJpegFile(photo.string());
  reader.DecodeToBitmap(picture);
  EXPECT_EQ(picture.Width(), reader.Width());
  EXPECT_EQ(picture.Height(), reader.Height());

  const std::string written = (out / photo.filename()).string();
  writer.SetSourceBitmap(picture, reader.IccProfile());
  writer.WriteJpegFile(written);
  TJPEGReader check;
  Bitmap again;
  check.ReadJpegFile(written);
  check.DecodeToBitmap(again);
  EXPECT_EQ(again.Width(), picture.Width());
  EXPECT_EQ(again.Height(), picture.Height());
  EXPECT_EQ(check.IccProfile(), reader.IccProfile());

  TJPEGReader rows;
  rows.ReadJpegFile(photo.string());
  const std::size_t rowBytes = rows.StartRows().rowBytes;
  std::vector<std::uint8_t> row(rowBytes);
  std::uint8_t* rowPointers[] = {row.data()};
  TJPEGWriter rowWriter;
  if (picture.PixelFormat() == TPixelFormat::pf24bit) rowWriter.StartRows(picture.Width(), picture.Height(), reader.IccProfile());
  for (std::int32_t y = 0; rows.State() == TJPEGReaderState::rsDecodingRows; ++y) {
    rows.ReadRows(rowPointers);
    ASSERT_EQ(std::memcmp(row.data(), picture.ScanLine(y), rowBytes), 0) << "row " << y;
    const std::uint8_t* encoded[] = {row.data()};
    if (rowWriter.State() == TJPEGWriterState::wsEncodingRows) rowWriter.WriteRows(encoded);
  }
  if (rowWriter.State() == TJPEGWriterState::wsData) {
    rowWriter.WriteJpegFile(written + ".rows");
    EXPECT_EQ(ReadWholeFile(written + ".rows"), ReadWholeFile(written));
    std::filesystem::remove(written + ".rows");
  }
}

TEST(Photos, DecodeAndWriteBackEveryPhoto) {
  const char* named = std::getenv("QUORVEL_PHOTO_DIR");
  const std::string folder = named != nullptr && *named != '\0' ? named : QUORVEL_JPEG_SEEDS_DIR;
  test::TempFolder scratch;
  const char* kept = std::getenv("QUORVEL_PHOTO_OUT");
  const std::filesystem::path out = kept != nullptr ? std::filesystem::path(kept) : std::filesystem::path(scratch.Path());
  std::filesystem::create_directories(out);

  int photos = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".jpg" && extension != ".jpeg" && extension != ".JPG") continue;
    SCOPED_TRACE(entry.path().string());
    try {
      CheckPhoto(entry.path(), out);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    ++photos;
  }
  EXPECT_GT(photos, 0);
  RecordProperty("photos", photos);
}

}  // namespace
}  // namespace quorvel
