/*
 * Walks from the first TIFF directory through its Exif pointer to the Exif directory and turns a
 * date tag there into text. A missing step on the way ends the search with nothing; DateOf alone
 * decides whether a tag's value is a usable date.
 */
#include "imageio/exif_date.h"

#include "imageio/exif_tiff_internal.h"

namespace quorvel {
namespace {

constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kDateTimeDigitized = 0x9004;
// "YYYY:MM:DD", the date part of Exif's "YYYY:MM:DD HH:MM:SS".
constexpr std::size_t kDateBytes = 10;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::optional<std::string> DateOf(const exif_tiff::TTiffView& view, const exif_tiff::TEntry& entry) {
  // Must come before subspan, whose behaviour is undefined for a range past the end of the data.
  if (entry.type != exif_tiff::ttAscii || entry.count < kDateBytes || !entry.valueInside) return std::nullopt;
  const std::span<const std::uint8_t> text = view.Bytes().subspan(static_cast<std::size_t>(entry.valueAt), kDateBytes);
  for (std::size_t i = 0; i < kDateBytes; ++i) {
    // The condition groups as (i == 4 || i == 7) ? colon test : digit test.
    if (i == 4 || i == 7 ? text[i] != ':' : !IsDigit(text[i])) return std::nullopt;
  }
  // Relies on the loop above having proved both bytes digits: "07" gives 0 * 10 + 7 = 7.
  const auto number = [&text](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int month = number(5);
  const int day = number(8);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::string date(text.begin(), text.end());
  date[4] = date[7] = '-';
  return date;
}

}  // namespace

std::optional<std::string> ReadExifDateTaken(std::span<const std::uint8_t> tiff) {
  const exif_tiff::TTiffView view(tiff);
  const std::optional<exif_tiff::TDirectory> first = view.FirstDirectory();
  if (!first) return std::nullopt;
  const std::optional<exif_tiff::TEntry> pointer = view.Find(*first, exif_tiff::kExifPointer);
  if (!pointer) return std::nullopt;
  const std::optional<exif_tiff::TDirectory> exif = view.Follow(*pointer);
  if (!exif) return std::nullopt;
  for (std::uint16_t tag : {kDateTimeOriginal, kDateTimeDigitized}) {
    if (const std::optional<exif_tiff::TEntry> entry = view.Find(*exif, tag)) {
      // A tag that is present but holds no usable date does not end the search; the next tag is
      // tried.
      if (std::optional<std::string> date = DateOf(view, *entry)) return date;
    }
  }
  return std::nullopt;
}

}  // namespace quorvel
