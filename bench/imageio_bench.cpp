// Megapixels per second for reading and decoding a JPEG file and for encoding
// and writing one, as the conversion run does it, whole or row by row, on
// generated pictures of odd size (no photographs needed); and the time the
// metadata policies take for a camera's metadata.
//   build/bench/imageio_bench --benchmark_min_time=1
// Compare runs by the median (--benchmark_repetitions=5) or by callgrind's
// instruction counts; the machines are shared and noisy.

#include <benchmark/benchmark.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "imageio/metadata_policy.h"
#include "photo_like.h"
#include "support/tiff_builder.h"

namespace quorvel {
namespace {

constexpr int kWidth = 3001;
constexpr int kHeight = 2003;

Bitmap Picture() { return bench::PhotoLikePicture(kWidth, kHeight); }

// The picture as a JPEG stream the way other programs write them: quality
// 90, progressive or not, colour or gray.
std::vector<std::uint8_t> ForeignJpeg(const Bitmap& picture, bool progressive, bool gray) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.Width());
  info.image_height = static_cast<JDIMENSION>(picture.Height());
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  if (gray) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_set_quality(&info, 90, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(picture.ScanLine(static_cast<std::int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> stream(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return stream;
}

// The files every benchmark uses, made once and removed at exit.
struct Files {
  std::filesystem::path folder;
  std::string baseline, progressive, gray, output;

  Files() {
    folder = std::filesystem::temp_directory_path() /
             ("quorvel-imageio-bench-" + std::to_string(std::rand()));
    std::filesystem::create_directories(folder);
    const Bitmap picture = Picture();
    baseline = Write("baseline.jpg", ForeignJpeg(picture, false, false));
    progressive = Write("progressive.jpg", ForeignJpeg(picture, true, false));
    gray = Write("gray.jpg", ForeignJpeg(picture, false, true));
    output = (folder / "out.jpg").string();
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Write(const char* name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void MegapixelsPerSecond(benchmark::State& state, double pixels) {
  state.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: file (0 baseline, 1 progressive, 2 gray), decode scale
// denominator. The picture is decoded straight into the caller's bitmap.
void ReadAndDecode(benchmark::State& state) {
  const Files& files = TheFiles();
  const std::string* paths[] = {&files.baseline, &files.progressive, &files.gray};
  const std::string& path = *paths[state.range(0)];
  const auto denominator = static_cast<int>(state.range(1));
  TJPEGReader reader;
  reader.SetDecodeScale(denominator);
  Bitmap picture;
  for (auto _ : state) {
    reader.ReadJpegFile(path);
    reader.DecodeToBitmap(picture);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  if (picture.Width() != TJPEGReader::ScaledSide(kWidth, denominator)) state.SkipWithError("wrong size");
  // Megapixels of the file, whatever the scale: what a run gets through.
  MegapixelsPerSecond(state, static_cast<double>(kWidth) * kHeight);
}
BENCHMARK(ReadAndDecode)
    ->ArgNames({"file", "scale"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 2})
    ->Args({0, 4})
    ->Args({0, 8})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);

// Argument: 1 when the source is handed over and taken back (the run's
// way), 0 when it is copied in; 8 for an 8-bit gray palette source, which
// is converted to 24 bits on the way.
void EncodeAndWrite(benchmark::State& state) {
  const Files& files = TheFiles();
  Bitmap source = Picture();
  if (state.range(0) == 8) {
    Bitmap gray(kWidth, kHeight, TPixelFormat::pf8bit);
    std::vector<TPaletteEntry> palette;
    for (int i = 0; i < 236; ++i) {
      const auto level = static_cast<std::uint8_t>((i * 255 + 117) / 235);
      palette.push_back({level, level, level, 0});
    }
    gray.SetPalette(palette);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) gray.ScanLine(y)[x] = static_cast<std::uint8_t>(source.ScanLine(y)[3 * x] * 235 / 255);
    }
    source = std::move(gray);
  }
  TJPEGWriter writer;
  writer.SetJpegQuality(85);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      writer.SetSourceBitmap(source);
    } else {
      writer.SetSourceBitmap(std::move(source));
    }
    writer.WriteJpegFile(files.output);
    if (state.range(0) != 0) source = writer.TakeSourceBitmap();
  }
  if (std::filesystem::file_size(files.output) < 1000) state.SkipWithError("no stream written");
  MegapixelsPerSecond(state, static_cast<double>(kWidth) * kHeight);
}
BENCHMARK(EncodeAndWrite)->ArgName("source")->Arg(1)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

// Decoding row by row into a band of rows, with no raster of the picture.
// Arguments: file (0 baseline, 1 progressive, 2 gray), rows per ReadRows
// call.
void DecodeRows(benchmark::State& state) {
  const Files& files = TheFiles();
  const std::string* paths[] = {&files.baseline, &files.progressive, &files.gray};
  const std::string& path = *paths[state.range(0)];
  const auto band = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> buffer(band * kWidth * 3);
  std::vector<std::uint8_t*> rows;
  for (std::size_t i = 0; i < band; ++i) rows.push_back(buffer.data() + i * kWidth * 3);
  TJPEGReader reader;
  std::int64_t decodedRows = 0;
  for (auto _ : state) {
    reader.ReadJpegFile(path);
    reader.StartRows();
    while (reader.State() == TJPEGReaderState::rsDecodingRows) {
      decodedRows += reader.ReadRows(rows);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  if (decodedRows != static_cast<std::int64_t>(state.iterations()) * kHeight) state.SkipWithError("rows missing");
  MegapixelsPerSecond(state, static_cast<double>(kWidth) * kHeight);
}
BENCHMARK(DecodeRows)
    ->ArgNames({"file", "band"})
    ->Args({0, 16})
    ->Args({0, 1})
    ->Args({1, 16})
    ->Args({2, 16})
    ->Unit(benchmark::kMillisecond);

// Encoding row by row and writing the file. Argument: rows per WriteRows
// call.
void EncodeRows(benchmark::State& state) {
  const Files& files = TheFiles();
  const Bitmap source = Picture();
  const auto band = static_cast<std::int32_t>(state.range(0));
  TJPEGWriter writer;
  writer.SetJpegQuality(85);
  std::vector<const std::uint8_t*> rows;
  for (auto _ : state) {
    writer.StartRows(kWidth, kHeight);
    for (std::int32_t y = 0; y < kHeight;) {
      rows.clear();
      for (std::int32_t i = 0; i < band && y < kHeight; ++i, ++y) rows.push_back(source.ScanLine(y));
      writer.WriteRows(rows);
    }
    writer.WriteJpegFile(files.output);
  }
  if (std::filesystem::file_size(files.output) < 1000) state.SkipWithError("no stream written");
  MegapixelsPerSecond(state, static_cast<double>(kWidth) * kHeight);
}
BENCHMARK(EncodeRows)->ArgName("band")->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);

// Metadata as a camera and a photo library leave it: 12 tags in IFD0, 40 in
// the Exif directory with a maker note of 30 KB, 6 in the GPS directory, a
// thumbnail of 8 KB; an XMP packet of 4 KB with the sides in it; IPTC.
TMetadataBlocks CameraMetadata() {
  test::TiffBuilder t(false);
  std::vector<test::TiffBuilder::Entry> image;
  for (std::uint16_t tag : {0x010E, 0x010F, 0x0110, 0x0131, 0x0132, 0x013B, 0x8298}) {
    image.push_back(t.Ascii(tag, "text of tag " + std::to_string(tag)));
  }
  for (std::uint16_t tag : {0x0112, 0x0128, 0x0213}) image.push_back(t.Short(tag, 1));
  image.push_back(t.Long(0x8769, 0));
  image.push_back(t.Long(0x8825, 0));
  const std::uint32_t ifd0 = t.Directory(image);
  std::vector<test::TiffBuilder::Entry> exif;
  for (std::uint16_t tag = 0x9201; tag < 0x9201 + 20; ++tag) exif.push_back(t.Rational(tag, tag, 100));
  for (std::uint16_t tag = 0xA401; tag < 0xA401 + 10; ++tag) exif.push_back(t.Short(tag, 1));
  exif.push_back(t.Long(0xA002, 4000));
  exif.push_back(t.Long(0xA003, 3000));
  exif.push_back(t.Rational(0xA20E, 4000, 1));
  exif.push_back(t.Rational(0xA20F, 4000, 1));
  exif.push_back(t.Undefined(0x927C, std::vector<std::uint8_t>(30000, 0x5A)));
  exif.push_back(t.Ascii(0xA431, "123456789012"));
  const std::uint32_t exifIfd = t.Directory(exif);
  const std::uint32_t gps = t.Directory({t.Rational(2, 56, 1), t.Rational(4, 10, 1), t.Rational(6, 12, 1),
                                         t.Ascii(1, "N"), t.Ascii(3, "E"), t.Short(0, 2)});
  const std::uint32_t thumbnail = t.Directory({t.Long(0x0201, 0), t.Long(0x0202, 8000)});
  t.Set32(test::TiffBuilder::ValueField(thumbnail, 0), static_cast<std::uint32_t>(t.Size()));
  t.Append(std::vector<std::uint8_t>(8000, 0xD8));
  t.Set32(test::TiffBuilder::ValueField(ifd0, image.size() - 2), exifIfd);
  t.Set32(test::TiffBuilder::ValueField(ifd0, image.size() - 1), gps);
  t.Set32(test::TiffBuilder::NextField(ifd0, image.size()), thumbnail);
  TMetadataBlocks blocks;
  blocks.exif = t.Data();
  std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'"
      " tiff:Orientation='6' tiff:ImageWidth='4000' tiff:ImageLength='3000'>";
  while (xmp.size() < 4000) xmp += "<dc:subject><rdf:Bag><rdf:li>holiday</rdf:li></rdf:Bag></dc:subject>";
  xmp += "</rdf:Description></rdf:RDF></x:xmpmeta>";
  blocks.xmp.assign(xmp.begin(), xmp.end());
  blocks.iptc = {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 0x5A, 0, 6, 'A', 'a', 'r', 'h', 'u', 's'};
  return blocks;
}

// Pictures a second for a policy (argument: its place in kMetadataPolicies),
// for a picture turned upright and halved.
void MetadataPolicy(benchmark::State& state) {
  const TMetadataBlocks source = CameraMetadata();
  const TMetadataPolicy policy = kMetadataPolicies[state.range(0)].policy;
  const TPictureGeometry geometry{4000, 3000, 1500, 2000, TOrientation::FromExif(6), {}};
  for (auto _ : state) {
    TMetadataResult result = ApplyMetadataPolicy(policy, source, geometry);
    if (!result.warning.empty()) state.SkipWithError(result.warning.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MetadataPolicy)->ArgName("policy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
