#include "imageio/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "imageio/pixel_rules_internal.h"
#include "imageio/reader_support_internal.h"
#include "imageio/tiff_samples_internal.h"

namespace quorvel {

namespace {

// A file gives rows when one strip or one row of tiles (all its planes)
// takes at most this much memory, and its rows are at most this wide (a
// caller's few rows of 2^24 pixels take 48 MiB each); otherwise it is read
// whole.
constexpr std::uint64_t kMaxRowBandBytes = std::uint64_t{64} << 20;
constexpr std::int32_t kMaxRowWidth = std::int32_t{1} << 24;
// What one allocation of libtiff's may take in a decode beyond four times
// the largest strip or tile the picture declares (its compressed bytes, its
// codec's buffers) and its lists of strips: enough for any codec's own
// state, and a bound for a small file whose parts say gigabytes.
constexpr std::uint64_t kLibraryAllocationMargin = std::uint64_t{16} << 20;
// A tile may reach past the picture's edges, as the last ones do: by up to
// this many pixels on each side, or to this many pixels in all for a small
// picture (256 x 256 tiles over a picture of 100 x 40 are common). A tile
// takes its memory whole, in our buffers and in libtiff's.
constexpr std::uint64_t kTileMarginPixels = 64;
constexpr std::uint64_t kMinTilePixels = std::uint64_t{1} << 20;

// libtiff's messages about the file open now, since they were last
// cleared: the first error is the one that says what went wrong; in a
// decode, an error libtiff decoded past or a warning (its JPEG codec passes
// libjpeg's on) says the picture is damaged.
struct TLibraryMessages {
  std::string path;  // libtiff names some messages after the file, which ours names already
  std::string firstError;
  std::string firstWarning;
  // libtiff warned that the list of where the strips or tiles lie is not as
  // long as the picture's size and its RowsPerStrip (or tile size) make
  // it: it goes on with parts at offset 0, the file's header, and gives
  // planes out of register. Its own tiff2rgba refuses such a file.
  bool partsMisplaced = false;

  void Clear() {
    firstError.clear();
    firstWarning.clear();
  }
};

// libtiff's message without the file's path, which whoever shows ours
// names once: libtiff names some messages after the file, some put its path
// inside.
std::string MessageText(const TLibraryMessages& messages, const char* module, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string message = (module != nullptr && module != messages.path ? std::string(module) + ": " : std::string()) + text;
  for (const std::string& named : {messages.path + ": ", messages.path}) {
    for (std::size_t at; !named.empty() && (at = message.find(named)) != std::string::npos;) message.erase(at, named.size());
  }
  return message;
}

int KeepError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
  auto& messages = *static_cast<TLibraryMessages*>(user);
  if (messages.firstError.empty()) messages.firstError = MessageText(messages, module, format, arguments);
  return 1;  // handled: libtiff passes it to nobody else
}

int KeepWarning(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
  auto& messages = *static_cast<TLibraryMessages*>(user);
  const std::string text = MessageText(messages, module, format, arguments);
  if (text.find("Incorrect count for \"StripOffsets\"") != std::string::npos ||
      text.find("Incorrect count for \"TileOffsets\"") != std::string::npos) {
    messages.partsMisplaced = true;
  }
  if (messages.firstWarning.empty()) messages.firstWarning = text;
  return 1;
}

// What libtiff would still print on its own, about files not yet open,
// goes nowhere: our handlers of each open file say what matters.
void SilenceLibraryHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// The open file, read by libtiff at the offsets it asks for.
TFileReader& FileOf(thandle_t handle) { return *static_cast<TFileReader*>(handle); }

tmsize_t ReadFromFile(thandle_t handle, void* buffer, tmsize_t size) {
  return static_cast<tmsize_t>(FileOf(handle).ReadFully(buffer, static_cast<std::size_t>(size)));
}

tmsize_t RefuseWriting(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekInFile(thandle_t handle, toff_t offset, int whence) {
  TFileReader& file = FileOf(handle);
  // libtiff passes a step back from the current position or the end as a
  // negative number in the unsigned offset.
  std::uint64_t target = offset;
  if (whence == SEEK_CUR) target = file.Position() + offset;
  if (whence == SEEK_END) target = file.Size() + offset;
  if (static_cast<std::int64_t>(target) < 0 || !file.Seek(target)) return static_cast<toff_t>(-1);
  return target;
}

int KeepFileOpen(thandle_t) { return 0; }  // the reader closes it
toff_t FileSize(thandle_t handle) { return FileOf(handle).Size(); }
int NoMapping(thandle_t, void**, toff_t*) { return 0; }
void NoUnmapping(thandle_t, void*, toff_t) {}

struct TTiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// How the picture's samples come out of the file, by the rows of one band:
// a row from strips of samples side by side, a whole such strip, a row of
// tiles, or a strip or row of tiles of each plane put side by side; or
// whole, through libtiff's RGBA conversion.
enum class TLayout : std::uint8_t {
  lyScanlines,
  lyContigStrips,
  lyContigTiles,
  lySeparateStrips,
  lySeparateTiles,
  lyRgbaImage
};

// libtiff's WebP codec decodes a strip read row by row into a buffer of its
// own that it never clears, and copies rows out of it: a WebP smaller than
// its strip leaves parts of those rows as whatever the heap held. Read
// whole, a strip or tile is decoded straight into the reader's buffer,
// cleared before.
bool DecodesIntoItsOwnBuffer(std::uint16_t compression) { return compression == COMPRESSION_WEBP; }

class TTiffPictureReader final : public TPictureReader {
 public:
  const TPictureHeader& Header() const override { return header_; }

  bool GivesRows() const override {
    return layout_ != TLayout::lyRgbaImage && bandBytes_ <= kMaxRowBandBytes && header_.width <= kMaxRowWidth;
  }

  Bitmap& ReadPicture(const TDecodeRequest& request, Bitmap& buffer) override {
    name_.CheckWholePicture(header_.width, header_.height);
    name_.CheckDecodeBuffer(header_.width, header_.height, DecodeBufferBytes(),
                            layout_ == TLayout::lyRgbaImage ? "a picture libtiff converts whole"
                                                            : "a picture in such large strips or tiles");
    if (layout_ == TLayout::lyRgbaImage) return ReadRgbaImage(request, buffer);
    PrepareRows(request);
    SetUpWholePicture(buffer, header_.width, header_.height);
    for (std::int32_t y = 0; y < header_.height; ++y) {
      std::uint8_t* row = buffer.ScanLine(y);
      DecodeRows(std::span(&row, 1));
    }
    return buffer;
  }

  std::uint64_t DecodeBufferBytes() const override {
    if (layout_ == TLayout::lyRgbaImage) {
      return std::uint64_t(header_.width) * std::uint64_t(header_.height) * sizeof(std::uint32_t);
    }
    return GivesRows() ? 0 : bandBytes_;
  }

 protected:
  void OpenFile(const std::string& path) override { Load(path, kMaxDecodeBufferBytes); }

  TRowsSize BeginRows(const TDecodeRequest& request) override {
    PrepareRows(request);
    return {header_.width, header_.height};
  }

  // A band that cannot be decoded gives gray rows and says the picture is
  // damaged; the bands after it are decoded as they come. A picture of
  // which no band decodes fails at its last row.
  std::int32_t DecodeRows(std::span<std::uint8_t* const> rows) override {
    for (std::uint8_t* row : rows) {
      if (nextRow_ >= bandFirstRow_ + bandRowCount_) FillBand(nextRow_);
      if (bandMissing_) {
        std::fill_n(row, static_cast<std::size_t>(header_.width) * 3, kMissingLevel);
      } else {
        const std::size_t inBand = static_cast<std::size_t>(nextRow_ - bandFirstRow_);
        converter_.Convert(reinterpret_cast<const std::uint8_t*>(band_.data()) + inBand * rowBytes_, row);
        ++rowsDecoded_;
      }
      ++nextRow_;
    }
    if (nextRow_ == header_.height && rowsDecoded_ == 0) throw DamagedAt(0);
    // What libtiff said while it decoded without failing: a codec's
    // warnings (libjpeg's in a JPEG-compressed file), errors it went past.
    if (!messages_.firstError.empty() || !messages_.firstWarning.empty()) {
      NoteDamage(name_.Text(WithReason("its picture data is damaged")));
    }
    return static_cast<std::int32_t>(rows.size());
  }

 private:
  // Opens the file and reads its header, libtiff's allocations each at most
  // limit bytes; notes what a decode's limit is.
  void Load(const std::string& path, std::uint64_t limit) {
    header_ = {};
    tiff_.reset();
    decodedBefore_ = false;
    name_.path = path;
    messages_ = {path, {}, {}, false};
    file_.Open(path);
    SilenceLibraryHandlers();
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw EOutOfMemory();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limit));
    openedWithin_ = limit;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &messages_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), KeepWarning, &messages_);
    tiff_.reset(TIFFClientOpenExt(path.c_str(), "rm", &file_, ReadFromFile, RefuseWriting, SeekInFile,
                                  KeepFileOpen, FileSize, NoMapping, NoUnmapping, options.get()));
    if (!tiff_) throw LibraryFault("its header cannot be read");
    if (messages_.partsMisplaced) {
      throw name_.Fault("its strips or tiles cannot all be found: " + messages_.firstWarning);
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
      throw name_.Fault("its size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is not valid");
    }
    header_.width = static_cast<std::int32_t>(width);
    header_.height = static_cast<std::int32_t>(height);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ORIENTATION, &orientation);
    fileOrientation_ = orientation >= 1 && orientation <= 8 ? orientation : ORIENTATION_TOPLEFT;
    header_.pendingTurn = TOrientation::FromExif(fileOrientation_);
    std::uint32_t profileBytes = 0;
    const std::uint8_t* profile = nullptr;
    if (TIFFGetField(tiff_.get(), TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile != nullptr) {
      header_.iccProfile.assign(profile, profile + profileBytes);
    }
    CheckTileSize();
    PlanLayout();
    decodeWithin_ = LibraryLimit();
  }

  // The most one allocation of libtiff's may take to decode the picture:
  // its largest part, a strip or a tile, four times over, its lists of
  // parts, and the margin; never more than the decode limit.
  std::uint64_t LibraryLimit() const {
    TIFF* tiff = tiff_.get();
    const std::uint64_t part = TIFFIsTiled(tiff) ? static_cast<std::uint64_t>(TIFFTileSize64(tiff))
                                                 : static_cast<std::uint64_t>(TIFFStripSize64(tiff));
    const std::uint64_t lists = std::uint64_t{TIFFNumberOfStrips(tiff)} * 2 * sizeof(std::uint64_t);
    return std::min(kMaxDecodeBufferBytes, 4 * part + lists + kLibraryAllocationMargin);
  }

  // what, and libtiff's own account of it: its first error, else its first
  // warning.
  EInvalidGraphic LibraryFault(const std::string& what) const { return name_.Fault(WithReason(what)); }
  std::string WithReason(const std::string& what) const {
    const std::string& reason = messages_.firstError.empty() ? messages_.firstWarning : messages_.firstError;
    return what + " (" + (reason.empty() ? std::string("libtiff gave no reason") : reason) + ")";
  }

  template <typename T>
  T Field(ttag_t tag) const {
    T value{};
    TIFFGetFieldDefaulted(tiff_.get(), tag, &value);
    return value;
  }

  // A tile far larger than the whole picture takes memory the picture does
  // not need: a file of 41 KB said 100 x 40 pixels in tiles of 47360 x 256.
  void CheckTileSize() const {
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    if (!TIFFIsTiled(tiff_.get()) || !TIFFGetField(tiff_.get(), TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(tiff_.get(), TIFFTAG_TILELENGTH, &tileHeight)) {
      return;
    }
    const std::uint64_t width = static_cast<std::uint64_t>(header_.width);
    const std::uint64_t height = static_cast<std::uint64_t>(header_.height);
    const std::uint64_t allowed = std::max((width + kTileMarginPixels) * (height + kTileMarginPixels), kMinTilePixels);
    if (std::uint64_t{tileWidth} * tileHeight > allowed) {
      throw name_.Fault("its tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                        " pixels are far larger than its size of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    }
  }

  // Decides how the samples come out and how they become colours: our own
  // conversion where we know the colour model, libtiff's RGBA otherwise.
  void PlanLayout() {
    TIFF* tiff = tiff_.get();
    const auto bits = Field<std::uint16_t>(TIFFTAG_BITSPERSAMPLE);
    const auto samplesPerPixel = Field<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL);
    const auto sampleFormat = Field<std::uint16_t>(TIFFTAG_SAMPLEFORMAT);
    const auto planar = Field<std::uint16_t>(TIFFTAG_PLANARCONFIG);
    const auto compression = Field<std::uint16_t>(TIFFTAG_COMPRESSION);
    std::uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
      photometric = samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const bool tiled = TIFFIsTiled(tiff) != 0;

    samples_ = {};
    samples_.bitsPerSample = bits;
    samples_.samplesPerPixel = samplesPerPixel;
    bool known = sampleFormat == SAMPLEFORMAT_UINT && bits >= 1 && bits <= 16;
    switch (photometric) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
        samples_.model = tiff::TColourModel::cmGray;
        samples_.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        break;
      case PHOTOMETRIC_RGB:
        samples_.model = tiff::TColourModel::cmRgb;
        break;
      case PHOTOMETRIC_PALETTE:
        samples_.model = tiff::TColourModel::cmPalette;
        known = known && bits <= 8 && ReadPalette();
        break;
      case PHOTOMETRIC_SEPARATED:
        samples_.model = tiff::TColourModel::cmCmyk;
        known = known && Field<std::uint16_t>(TIFFTAG_INKSET) == INKSET_CMYK;
        break;
      case PHOTOMETRIC_YCBCR:
        // libjpeg turns JPEG-compressed YCbCr into RGB, upsampling its
        // chroma; other YCbCr is left to libtiff's RGBA conversion.
        samples_.model = tiff::TColourModel::cmRgb;
        known = known && compression == COMPRESSION_JPEG && !separate && bits == 8 &&
                TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        break;
      default:
        known = false;
        break;
    }
    const int colourSamples = tiff::ColourSamples(samples_.model);
    known = known && samplesPerPixel >= colourSamples;
    if (known) FindAlpha(colourSamples);

    const std::uint64_t width = static_cast<std::uint64_t>(header_.width);
    const std::uint64_t pixelBits = std::uint64_t{bits} * (separate ? 1 : samplesPerPixel);
    rowBytes_ = (width * bits * samplesPerPixel + 7) / 8;
    planeRowBytes_ = (width * pixelBits + 7) / 8;
    if (known && tiled) {
      TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth_);
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight_);
      // Tiles are copied into rows byte by byte: each must begin on a byte.
      known = tileWidth_ > 0 && tileHeight_ > 0 && tileWidth_ * pixelBits % 8 == 0;
    }
    if (!known) {
      char reason[1024] = {};
      if (!TIFFRGBAImageOK(tiff, reason)) throw name_.Fault(std::string("its pictures cannot be read: ") + reason);
      // The RGBA conversion reads into buffers of libtiff's own.
      if (DecodesIntoItsOwnBuffer(compression)) {
        throw name_.Fault("its pictures cannot be read: WebP-compressed samples are read as RGB or RGBA only");
      }
      layout_ = TLayout::lyRgbaImage;
      bandBytes_ = 0;
      return;
    }

    std::uint32_t bandRows = 1;
    if (tiled) {
      layout_ = separate ? TLayout::lySeparateTiles : TLayout::lyContigTiles;
      bandRows = tileHeight_;
      tileBytes_ = static_cast<std::uint64_t>(TIFFTileSize64(tiff));
    } else if (separate || DecodesIntoItsOwnBuffer(compression)) {
      layout_ = separate ? TLayout::lySeparateStrips : TLayout::lyContigStrips;
      bandRows = std::max<std::uint32_t>(1, Field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP));
      tileBytes_ = 0;
    } else {
      layout_ = TLayout::lyScanlines;
      tileBytes_ = 0;
    }
    bandRows_ = std::min<std::uint32_t>(bandRows, static_cast<std::uint32_t>(header_.height));
    bandBytes_ = bandRows_ * rowBytes_ + (separate ? bandRows_ * planeRowBytes_ : 0) + tileBytes_;
  }

  // The colour map as 8-bit colours. Early writers stored 8-bit values in
  // its 16-bit entries; a map whose entries are all below 256 is read so,
  // as libtiff's own conversion does.
  bool ReadPalette() {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tiff_.get(), TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    const std::size_t entries = std::size_t{1} << samples_.bitsPerSample;
    bool eightBit = true;
    for (std::size_t i = 0; i < entries; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    const auto level = [eightBit](std::uint16_t value) {
      return eightBit ? static_cast<std::uint8_t>(value) : pixel_rules::Round16To8(value);
    };
    samples_.palette.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) samples_.palette[i] = {level(red[i]), level(green[i]), level(blue[i])};
    return true;
  }

  // The first extra sample that is alpha, associated or not; other extra
  // samples are left out.
  void FindAlpha(int colourSamples) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff_.get(), TIFFTAG_EXTRASAMPLES, &count, &kinds) || kinds == nullptr) return;
    for (std::uint16_t i = 0; i < count && colourSamples + i < samples_.samplesPerPixel; ++i) {
      if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) {
        samples_.alphaSample = colourSamples + i;
        samples_.premultiplied = kinds[i] == EXTRASAMPLE_ASSOCALPHA;
        return;
      }
    }
  }

  static void Reserve(std::vector<std::uint16_t>& words, std::uint64_t bytes) {
    ResizeDecodeBuffer(words, (bytes + 1) / 2);
  }

  // libtiff keeps a codec's buffers from one decode to the next (the JPEG
  // codec's rows among them), so a second decode of a damaged file could
  // show what the first left there: each decode after the first starts
  // from the file anew. The first does too where its parts allow libtiff a
  // tighter limit than its header was read within.
  void BeginDecode() {
    if (decodedBefore_ || decodeWithin_ < openedWithin_) Load(std::string(name_.path), decodeWithin_);
    decodedBefore_ = true;
    messages_.Clear();
  }

  void PrepareRows(const TDecodeRequest& request) {
    BeginDecode();
    converter_.Prepare(samples_, header_.width, request.background);
    Reserve(band_, std::uint64_t{bandRows_} * rowBytes_);
    if (layout_ == TLayout::lySeparateStrips || layout_ == TLayout::lySeparateTiles) {
      Reserve(plane_, std::uint64_t{bandRows_} * planeRowBytes_);
    }
    Reserve(tile_, tileBytes_);
    nextRow_ = 0;
    bandFirstRow_ = 0;
    bandRowCount_ = 0;
    bandMissing_ = false;
    brokenUntil_ = 0;
    rowsDecoded_ = 0;
  }

  // Decodes the band of rows that begins at row y into band_. What libtiff
  // leaves unwritten without an error is 0, not what the buffers held
  // before, so that a damaged picture is the same every time it is decoded.
  void FillBand(std::int32_t y) {
    TIFF* tiff = tiff_.get();
    const auto row = static_cast<std::uint32_t>(y);
    std::fill(band_.begin(), band_.end(), 0);
    bandMissing_ = false;
    if (layout_ == TLayout::lyScanlines) {
      bandFirstRow_ = y;
      bandRowCount_ = 1;
      // The rows of a strip come one after the other from its start: after
      // a row that cannot be decoded, the rest of its strip is lost too.
      if (y < brokenUntil_ || PartTooLarge(TIFFComputeStrip(tiff, row, 0), y) ||
          TIFFReadScanline(tiff, band_.data(), row, 0) < 0) {
        if (y >= brokenUntil_) {
          const std::uint32_t stripRows = std::max<std::uint32_t>(1, Field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP));
          brokenUntil_ = static_cast<std::int32_t>(std::min<std::uint64_t>(
              (std::uint64_t{row} / stripRows + 1) * stripRows, static_cast<std::uint64_t>(header_.height)));
          NoteMissing(y);
        }
        bandMissing_ = true;
      }
      return;
    }
    const std::uint32_t count = std::min<std::uint32_t>(bandRows_, static_cast<std::uint32_t>(header_.height) - row);
    const bool separate = layout_ == TLayout::lySeparateStrips || layout_ == TLayout::lySeparateTiles;
    const int planes = separate ? samples_.samplesPerPixel : 1;
    auto* destination = reinterpret_cast<std::uint8_t*>(separate ? plane_.data() : band_.data());
    const std::size_t destinationRowBytes = separate ? planeRowBytes_ : rowBytes_;
    for (int plane = 0; plane < planes; ++plane) {
      if (separate) std::fill(plane_.begin(), plane_.end(), 0);
      bool decoded = true;
      if (layout_ == TLayout::lySeparateStrips || layout_ == TLayout::lyContigStrips) {
        const tmsize_t wanted = static_cast<tmsize_t>(count * destinationRowBytes);
        const tstrile_t strip = TIFFComputeStrip(tiff, row, static_cast<std::uint16_t>(plane));
        decoded = !PartTooLarge(strip, y) && TIFFReadEncodedStrip(tiff, strip, destination, wanted) >= wanted;
      } else {
        decoded = ReadRowOfTiles(row, count, static_cast<std::uint16_t>(plane), destination, destinationRowBytes);
      }
      bandFirstRow_ = y;
      bandRowCount_ = static_cast<std::int32_t>(count);
      if (!decoded) {
        NoteMissing(y);
        bandMissing_ = true;
        return;
      }
      if (separate) Interleave(plane, count);
    }
  }

  // The band at row y cannot be decoded: its rows are given gray, and the
  // picture is damaged.
  void NoteMissing(std::int32_t y) { NoteDamage(name_.Text(WithReason(DecodedAtText(y)))); }

  // Whether the strip or tile declares more bytes than one of the
  // picture's parts can take (libtiff would take them into memory, as far
  // as the file goes); it is then not decoded, and says why.
  bool PartTooLarge(tstrile_t part, std::int32_t y) {
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff_.get(), part);
    if (bytes <= decodeWithin_) return false;
    NoteDamage(name_.Text(DecodedAtText(y) + " (its " + (TIFFIsTiled(tiff_.get()) ? "tile " : "strip ") +
                          std::to_string(part) + " declares " + std::to_string(bytes) +
                          " bytes, more than a part of its size can take: " + std::to_string(decodeWithin_) + ")"));
    return true;
  }

  // The tiles of one plane that hold rows row .. row + count - 1, side by
  // side into rows of rowBytes; false when one cannot be decoded.
  bool ReadRowOfTiles(std::uint32_t row, std::uint32_t count, std::uint16_t plane, std::uint8_t* destination,
                      std::size_t rowBytes) {
    TIFF* tiff = tiff_.get();
    const std::uint64_t tileRowBytes = static_cast<std::uint64_t>(TIFFTileRowSize64(tiff));
    const std::uint64_t pixelBits = std::uint64_t{static_cast<std::uint16_t>(samples_.bitsPerSample)} *
                                    (layout_ == TLayout::lyContigTiles ? samples_.samplesPerPixel : 1);
    auto* tile = reinterpret_cast<std::uint8_t*>(tile_.data());
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(header_.width); x += tileWidth_) {
      const tstrile_t index = TIFFComputeTile(tiff, x, row, 0, plane);
      // A tile's JPEG may be smaller than the tile, and libtiff still
      // reports the whole tile read: what it left is 0, as in FillBand.
      std::fill_n(tile, tileBytes_, 0);
      if (PartTooLarge(index, static_cast<std::int32_t>(row)) ||
          TIFFReadEncodedTile(tiff, index, tile, static_cast<tmsize_t>(tileBytes_)) < 0) {
        return false;
      }
      const std::uint64_t columns = std::min<std::uint64_t>(tileWidth_, static_cast<std::uint64_t>(header_.width) - x);
      const std::size_t offset = static_cast<std::size_t>(x * pixelBits / 8);
      const std::size_t bytes = static_cast<std::size_t>((columns * pixelBits + 7) / 8);
      for (std::uint32_t r = 0; r < count; ++r) {
        std::copy_n(tile + r * tileRowBytes, bytes, destination + r * rowBytes + offset);
      }
    }
    return true;
  }

  // Puts the samples of one plane, decoded into plane_, in their place
  // among the samples of each pixel in band_.
  void Interleave(int plane, std::uint32_t count) {
    const std::size_t perPixel = static_cast<std::size_t>(samples_.samplesPerPixel);
    const std::size_t pixels = static_cast<std::size_t>(header_.width) * count;
    const std::size_t at = static_cast<std::size_t>(plane);
    const int bits = samples_.bitsPerSample;
    if (bits != 8 && bits != 16) {
      // Packed, each row from its first byte.
      const auto* from = reinterpret_cast<const std::uint8_t*>(plane_.data());
      auto* to = reinterpret_cast<std::uint8_t*>(band_.data());
      const std::size_t width = static_cast<std::size_t>(header_.width);
      for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t x = 0; x < width; ++x) {
          tiff::PutPackedSample(to + r * rowBytes_, x * perPixel + at, bits,
                                tiff::PackedSampleOf(from + r * planeRowBytes_, x, bits));
        }
      }
      return;
    }
    if (samples_.bitsPerSample == 16) {
      for (std::size_t i = 0; i < pixels; ++i) band_[i * perPixel + at] = plane_[i];
      return;
    }
    const auto* from = reinterpret_cast<const std::uint8_t*>(plane_.data());
    auto* to = reinterpret_cast<std::uint8_t*>(band_.data());
    for (std::size_t i = 0; i < pixels; ++i) to[i * perPixel + at] = from[i];
  }

  static std::string DecodedAtText(std::int32_t row) {
    return "its picture data cannot be decoded at row " + std::to_string(row);
  }
  EInvalidGraphic DamagedAt(std::int32_t row) const { return LibraryFault(DecodedAtText(row)); }

  // The whole picture by libtiff's RGBA conversion, rows as stored: asked
  // for in the file's own orientation, libtiff turns nothing. Its colours
  // come multiplied by their alpha.
  Bitmap& ReadRgbaImage(const TDecodeRequest& request, Bitmap& buffer) {
    BeginDecode();
    const std::size_t width = static_cast<std::size_t>(header_.width);
    std::vector<std::uint32_t> raster;
    std::vector<std::uint8_t> rgba;
    ResizeDecodeBuffer(raster, std::uint64_t{width} * static_cast<std::uint64_t>(header_.height));
    ResizeDecodeBuffer(rgba, std::uint64_t{width} * 4);
    if (!TIFFReadRGBAImageOriented(tiff_.get(), static_cast<std::uint32_t>(header_.width),
                                   static_cast<std::uint32_t>(header_.height), raster.data(), fileOrientation_, 0)) {
      throw LibraryFault("its picture data cannot be decoded");
    }
    if (!messages_.firstError.empty() || !messages_.firstWarning.empty()) {
      NoteDamage(name_.Text(WithReason("its picture data is damaged")));
    }
    SetUpWholePicture(buffer, header_.width, header_.height);
    for (std::int32_t y = 0; y < header_.height; ++y) {
      const std::uint32_t* pixels = raster.data() + width * static_cast<std::size_t>(y);
      for (std::size_t x = 0; x < width; ++x) {
        rgba[4 * x + 0] = static_cast<std::uint8_t>(TIFFGetR(pixels[x]));
        rgba[4 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(pixels[x]));
        rgba[4 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(pixels[x]));
        rgba[4 * x + 3] = static_cast<std::uint8_t>(TIFFGetA(pixels[x]));
      }
      pixel_rules::PremultipliedRgba8ToBgr(rgba.data(), header_.width, request.background, buffer.ScanLine(y));
    }
    return buffer;
  }

  TFileReader file_;
  TLibraryMessages messages_;  // before tiff_: libtiff reports into it until the file is closed
  std::unique_ptr<TIFF, TTiffClose> tiff_;
  TNamedFile name_{"TIFF", {}};
  TPictureHeader header_;
  std::uint16_t fileOrientation_ = ORIENTATION_TOPLEFT;
  bool decodedBefore_ = false;
  std::uint64_t openedWithin_ = 0;  // libtiff's limit of one allocation for the file open now
  std::uint64_t decodeWithin_ = 0;  // ... for a decode of it

  TLayout layout_ = TLayout::lyScanlines;
  tiff::TSampleLayout samples_;
  std::uint32_t tileWidth_ = 0;
  std::uint32_t tileHeight_ = 0;
  std::uint32_t bandRows_ = 1;
  std::uint64_t rowBytes_ = 0;       // a row of all samples side by side
  std::uint64_t planeRowBytes_ = 0;  // a row as one plane (or tile) holds it
  std::uint64_t tileBytes_ = 0;
  std::uint64_t bandBytes_ = 0;  // what one band takes: its rows, a plane's and a tile

  tiff::TRowConverter converter_;
  std::vector<std::uint16_t> band_;   // rows of samples side by side; words for 16-bit samples
  std::vector<std::uint16_t> plane_;  // one plane's rows of the band
  std::vector<std::uint16_t> tile_;
  std::int32_t nextRow_ = 0;
  std::int32_t bandFirstRow_ = 0;
  std::int32_t bandRowCount_ = 0;
  bool bandMissing_ = false;     // the band could not be decoded: its rows are gray
  std::int32_t brokenUntil_ = 0;  // scanlines: the end of a strip that broke off
  std::int32_t rowsDecoded_ = 0;
};

}  // namespace

bool IsTiffFile(std::span<const std::uint8_t> firstBytes) {
  if (firstBytes.size() < 4) return false;
  const bool little = firstBytes[0] == 'I' && firstBytes[1] == 'I' && firstBytes[3] == 0;
  const bool big = firstBytes[0] == 'M' && firstBytes[1] == 'M' && firstBytes[2] == 0;
  const std::uint8_t version = little ? firstBytes[2] : firstBytes[3];
  // 42 classic TIFF, 43 BigTIFF.
  return (little || big) && (version == 42 || version == 43);
}

std::unique_ptr<TPictureReader> MakeTiffReader() { return std::make_unique<TTiffPictureReader>(); }

}  // namespace quorvel
