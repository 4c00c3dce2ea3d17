#include "imageio/exif_edit_internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <libexif/exif-data.h>

#include "imageio/exif_tiff_internal.h"
#include "imageio/metadata_rules_internal.h"

namespace quorvel::exif_edit {
namespace {

using namespace exif_tiff;
using metadata_rules::TFix;
using metadata_rules::TIfd;
using metadata_rules::TRational;

struct TDirectories {
  TDirectory image;
  std::optional<TDirectory> exif;
  std::optional<TDirectory> interop;
  std::optional<TDirectory> thumbnail;

  // The directories that stay, with the kind the rules know them by.
  std::array<std::pair<std::optional<TDirectory>, TIfd>, 3> Kept() const {
    return {{{image, TIfd::ifImage}, {exif, TIfd::ifExif}, {interop, TIfd::ifInterop}}};
  }
};

// Nothing when a directory is out of the data, or overlaps another (a loop
// is the plainest case): no camera writes that, and changes to one would
// change the other.
std::optional<TDirectories> ReadDirectories(const TTiffView& view) {
  const std::optional<TDirectory> image = view.FirstDirectory();
  if (!image) return std::nullopt;
  TDirectories directories{*image, {}, {}, {}};
  std::vector<TDirectory> seen{*image};
  const auto overlaps = [](const TDirectory& a, const TDirectory& b) {
    return a.at < b.NextAt() + 4 && b.at < a.NextAt() + 4;
  };
  const auto arrive = [&](std::optional<TDirectory> directory, std::optional<TDirectory>& into) {
    if (!directory) return false;
    for (const TDirectory& other : seen) {
      if (overlaps(*directory, other)) return false;
    }
    seen.push_back(*directory);
    into = directory;
    return true;
  };
  const auto follow = [&](const TDirectory& from, std::uint16_t tag, std::optional<TDirectory>& into) {
    const std::optional<TEntry> pointer = view.Find(from, tag);
    return !pointer || arrive(view.Follow(*pointer), into);
  };
  if (!follow(*image, kExifPointer, directories.exif)) return std::nullopt;
  if (directories.exif && !follow(*directories.exif, kInteropPointer, directories.interop)) return std::nullopt;
  if (const std::uint32_t next = view.Next(*image); next != 0 && !arrive(view.Directory(next), directories.thumbnail)) {
    return std::nullopt;
  }
  return directories;
}

TRational RationalAt(const TTiffView& view, const TEntry& entry) {
  return {view.U32(static_cast<std::size_t>(entry.valueAt)), view.U32(static_cast<std::size_t>(entry.valueAt) + 4)};
}
bool IsOneRational(const TEntry& entry) { return entry.type == ttRational && entry.count == 1 && entry.valueInside; }

// Takes the entry at index out of the directory: the entries after it move
// up, the next directory's offset with them, and its value and the freed
// bytes are zeroed.
void RemoveEntry(const TTiffView& view, TTiffWriter& writer, const TDirectory& directory, std::size_t index) {
  const TEntry entry = view.Entry(directory, index);
  if (entry.valueInside && entry.valueBytes > 4) writer.ClearData(entry.valueAt, entry.valueBytes);
  const std::uint32_t next = view.Next(directory);
  writer.Move(directory.EntryAt(index), directory.EntryAt(index + 1), (directory.count - index - 1) * kEntryBytes);
  const TDirectory shorter{directory.at, static_cast<std::uint16_t>(directory.count - 1)};
  writer.Put16(directory.at, shorter.count);
  writer.Put32(shorter.NextAt(), next);
  writer.Clear(shorter.NextAt() + 4, kEntryBytes);
}

// Applies the rules' fixes to one directory's entries.
void FixDirectory(const TTiffView& view, TTiffWriter& writer, const TDirectory& directory, TIfd kind,
                  const TPictureGeometry& geometry) {
  // Densities are scaled from both old values, so both are read first.
  TRational density[2];
  for (int axis = 0; axis < 2; ++axis) {
    const auto tag = static_cast<std::uint16_t>(axis == 0 ? 0xA20E : 0xA20F);
    const std::optional<TEntry> entry = kind == TIfd::ifExif ? view.Find(directory, tag) : std::nullopt;
    if (entry && IsOneRational(*entry)) density[axis] = RationalAt(view, *entry);
  }
  for (int axis = 0; axis < 2; ++axis) {
    if (density[axis].denominator == 0) density[axis] = density[1 - axis];
  }
  std::vector<std::size_t> removals;
  for (std::size_t i = 0; i < directory.count; ++i) {
    const TEntry entry = view.Entry(directory, i);
    const metadata_rules::TTagRule* rule = metadata_rules::ExifRule(kind, entry.tag);
    if (rule == nullptr || rule->fix == TFix::fxKeep) continue;
    const auto at = static_cast<std::size_t>(entry.valueAt);
    switch (rule->fix) {
      case TFix::fxOrientation:
      case TFix::fxWidth:
      case TFix::fxHeight:
      case TFix::fxCentred: {
        const std::optional<std::uint32_t> value = entry.count == 1 ? view.Integer(entry) : std::nullopt;
        std::uint32_t fixed = 0;
        if (value && rule->fix == TFix::fxOrientation) {
          fixed = metadata_rules::StatedOrientation(*value, entry.type == ttShort, geometry);
        } else if (value) {
          fixed = metadata_rules::FixedInteger(rule->fix, *value, geometry);
        }
        if (!value || (entry.type == ttShort && fixed > UINT16_MAX)) {
          removals.push_back(i);
        } else if (entry.type == ttShort) {
          writer.Put16(at, static_cast<std::uint16_t>(fixed));
        } else {
          writer.Put32(at, fixed);
        }
        break;
      }
      case TFix::fxScaleX:
      case TFix::fxScaleY: {
        if (!IsOneRational(entry) || writer.Overlaps(at, 8)) {
          removals.push_back(i);
          break;
        }
        const TRational scaled = metadata_rules::ScaledDensity(rule->fix, density[0], density[1], geometry);
        writer.Put32(at, scaled.numerator);
        writer.Put32(at + 4, scaled.denominator);
        break;
      }
      default:
        removals.push_back(i);
    }
  }
  // From the last, so that the indices before stay where they are; the
  // count is read anew after each.
  for (auto index = removals.rbegin(); index != removals.rend(); ++index) {
    RemoveEntry(view, writer, *view.Directory(directory.at), *index);
  }
}

// Zeroes the thumbnail's directory, its values and its picture, and gives
// back the byte from which on nothing but those remains, never before kept
// (where a damaged file lets the thumbnail overlap what stays).
std::size_t ClearThumbnail(const TTiffView& view, TTiffWriter& writer, const TDirectory& directory,
                           std::size_t kept) {
  struct TRange {
    std::uint64_t begin;
    std::uint64_t end;
  };
  std::vector<TRange> cleared;
  // What lies within the data of a range that runs past its end goes too.
  const auto clear = [&](std::uint64_t at, std::uint64_t count) {
    const std::uint64_t size = view.Bytes().size();
    if (at >= size || count == 0) return;
    const std::uint64_t end = count > size - at ? size : at + count;
    writer.ClearData(at, end - at);
    cleared.push_back({at, end});
  };
  const auto integer = [&](std::uint16_t tag, std::uint32_t index) -> std::optional<std::uint32_t> {
    const std::optional<TEntry> entry = view.Find(directory, tag);
    return entry ? view.Integer(*entry, index) : std::nullopt;
  };
  // A JPEG thumbnail (offset, length), or strips of pixels.
  if (const auto at = integer(0x0201, 0), length = integer(0x0202, 0); at && length) clear(*at, *length);
  if (const std::optional<TEntry> strips = view.Find(directory, 0x0111)) {
    for (std::uint32_t i = 0; i < strips->count; ++i) {
      const auto at = view.Integer(*strips, i);
      const auto length = integer(0x0117, i);
      if (!at || !length) break;
      clear(*at, *length);
    }
  }
  for (std::size_t i = 0; i < directory.count; ++i) {
    const TEntry entry = view.Entry(directory, i);
    if (entry.valueInside && entry.valueBytes > 4) clear(entry.valueAt, entry.valueBytes);
  }
  clear(directory.at, 2 + std::uint64_t{directory.count} * kEntryBytes + (view.Holds(directory.NextAt(), 4) ? 4 : 0));
  // Cleared ranges that reach the end, one after the other, can go.
  std::uint64_t end = view.Bytes().size();
  for (bool shortened = true; shortened;) {
    shortened = false;
    for (const TRange& range : cleared) {
      if (range.begin < end && range.end >= end && range.begin >= kept) {
        end = range.begin;
        shortened = true;
      }
    }
  }
  return static_cast<std::size_t>(end);
}

ExifIfd LibexifIfd(TIfd kind) {
  switch (kind) {
    case TIfd::ifImage: return EXIF_IFD_0;
    case TIfd::ifExif: return EXIF_IFD_EXIF;
    default: return EXIF_IFD_INTEROPERABILITY;
  }
}

struct TExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct TMemRelease {
  void operator()(ExifMem* mem) const { exif_mem_unref(mem); }
};

// Adds a copy of the entry, whose value is in data's byte order, to data.
bool AddEntry(ExifData& data, ExifMem& mem, TIfd kind, const TTiffView& view, const TEntry& entry) {
  ExifEntry* added = exif_entry_new_mem(&mem);
  if (added == nullptr) return false;
  const auto size = static_cast<unsigned>(entry.valueBytes);
  added->data = static_cast<unsigned char*>(exif_mem_alloc(&mem, size));
  if (added->data == nullptr) {
    exif_entry_unref(added);
    return false;
  }
  std::memcpy(added->data, view.Bytes().data() + entry.valueAt, size);
  added->size = size;
  added->tag = static_cast<ExifTag>(entry.tag);
  added->format = static_cast<ExifFormat>(entry.type);
  added->components = entry.count;
  // A second entry of the same tag is refused: the first counts, as it
  // does for the orientation.
  exif_content_add_entry(data.ifd[LibexifIfd(kind)], added);
  exif_entry_unref(added);
  return true;
}

}  // namespace

bool DescribeOutput(std::vector<std::uint8_t>& tiff, const TPictureGeometry& geometry) {
  const TTiffView view(tiff);
  const std::optional<TDirectories> directories = ReadDirectories(view);
  if (!directories) return false;
  TTiffWriter writer(tiff, view.BigEndian());
  // The header and the directories that stay: no value or thumbnail that a
  // damaged file lets overlap them wipes them out, nor does the cut.
  writer.Protect(0, 8);
  std::size_t kept = 8;
  for (const auto& [directory, kind] : directories->Kept()) {
    if (!directory) continue;
    writer.Protect(directory->at, directory->NextAt() + 4 - directory->at);
    kept = std::max(kept, std::min(tiff.size(), directory->NextAt() + 4));
  }
  for (const auto& [directory, kind] : directories->Kept()) {
    if (directory) FixDirectory(view, writer, *directory, kind, geometry);
  }
  if (directories->thumbnail) {
    // The values that stay are kept as well (entries may have gone since
    // the directories were read: they are read again).
    for (const auto& [before, kind] : directories->Kept()) {
      if (!before) continue;
      const TDirectory directory = *view.Directory(before->at);
      for (std::size_t i = 0; i < directory.count; ++i) {
        const TEntry entry = view.Entry(directory, i);
        if (!entry.valueInside || entry.valueBytes <= 4) continue;
        writer.Protect(entry.valueAt, entry.valueBytes);
        kept = std::max(kept, static_cast<std::size_t>(entry.valueAt + entry.valueBytes));
      }
    }
    // IFD0 may have lost entries: its next offset sits where it now is.
    const std::optional<TDirectory> image = view.FirstDirectory();
    const std::size_t end = ClearThumbnail(view, writer, *directories->thumbnail, kept);
    if (image && view.Holds(image->NextAt(), 4)) writer.Put32(image->NextAt(), 0);
    tiff.resize(end);
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> PhotoExif(std::span<const std::uint8_t> tiff) {
  const TTiffView view(tiff);
  const std::optional<TDirectories> directories = ReadDirectories(view);
  if (!directories) return std::nullopt;
  const std::unique_ptr<ExifMem, TMemRelease> mem(exif_mem_new_default());
  const std::unique_ptr<ExifData, TExifDataRelease> data(mem ? exif_data_new_mem(mem.get()) : nullptr);
  if (!data) return std::nullopt;
  exif_data_set_byte_order(data.get(), view.BigEndian() ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL);
  bool any = false;
  for (const auto& [directory, kind] : directories->Kept()) {
    if (!directory) continue;
    for (std::size_t i = 0; i < directory->count; ++i) {
      const TEntry entry = view.Entry(*directory, i);
      const metadata_rules::TTagRule* rule = metadata_rules::ExifRule(kind, entry.tag);
      if (rule == nullptr || (rule->photoTypes & (1u << std::min<unsigned>(entry.type, 15))) == 0 ||
          entry.count > rule->photoMaxCount || !entry.valueInside) {
        continue;
      }
      if (!AddEntry(*data, *mem, kind, view, entry)) return std::nullopt;
      any = true;
    }
  }
  if (!any) return std::vector<std::uint8_t>();
  unsigned char* saved = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data.get(), &saved, &size);
  const std::unique_ptr<unsigned char, decltype(&std::free)> owned(saved, &std::free);
  // libexif puts "Exif\0\0" in front of the TIFF bytes.
  constexpr unsigned kExifHeaderBytes = 6;
  if (saved == nullptr || size <= kExifHeaderBytes) return std::nullopt;
  return std::vector<std::uint8_t>(saved + kExifHeaderBytes, saved + size);
}

}  // namespace quorvel::exif_edit
