#include "imageio/heif_parts_internal.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "imageio/heif_boxes_internal.h"

namespace quorvel::heif {

namespace {

// The sequence parameter set (ITU-T H.265, 7.3.2.2) is read as far as the
// picture's size.

// The NAL units of one item's data looked at, and the bytes of one
// parameter set read: beyond them libde265's own limits hold.
constexpr int kMaxNalUnits = 4096;
constexpr std::uint32_t kMaxParameterSetBytes = 4096;
constexpr int kSequenceParameterSet = 33;

// Exp-Golomb and fixed-width fields of a NAL unit's payload, its
// emulation prevention bytes taken out.
class TBits {
 public:
  explicit TBits(TBytes nal) {
    int zeros = 0;
    for (const std::uint8_t byte : nal) {
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      bytes_.push_back(byte);
    }
  }
  std::uint32_t Take(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ >= bytes_.size() * 8) {
        ok_ = false;
        return 0;
      }
      value = (value << 1) | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u);
      ++at_;
    }
    return value;
  }
  void Skip(std::size_t count) {
    at_ += count;
    if (at_ > bytes_.size() * 8) ok_ = false;
  }
  std::uint32_t TakeExpGolomb() {
    int leadingZeros = 0;
    while (ok_ && Take(1) == 0) {
      if (++leadingZeros > 31) ok_ = false;
    }
    if (!ok_) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{1} << leadingZeros) - 1 + Take(leadingZeros));
  }
  bool Ok() const { return ok_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The luma size a sequence parameter set NAL unit (its 2-byte header
// first) declares; nothing when it cannot be read that far.
void AddSequenceSize(TBytes nal, std::vector<TCodedSize>& sizes) {
  if (nal.size() < 2) return;
  TBits bits(nal.subspan(2));
  bits.Take(4);  // sps_video_parameter_set_id
  const int subLayers = static_cast<int>(bits.Take(3));
  bits.Take(1);   // sps_temporal_id_nesting_flag
  bits.Skip(96);  // general profile, tier and level
  std::vector<bool> profilePresent;
  std::vector<bool> levelPresent;
  for (int i = 0; i < subLayers; ++i) {
    profilePresent.push_back(bits.Take(1) != 0);
    levelPresent.push_back(bits.Take(1) != 0);
  }
  if (subLayers > 0) bits.Skip(2 * static_cast<std::size_t>(8 - subLayers));
  for (int i = 0; i < subLayers; ++i) bits.Skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
  bits.TakeExpGolomb();  // sps_seq_parameter_set_id
  if (bits.TakeExpGolomb() == 3) bits.Take(1);  // chroma_format_idc, separate_colour_plane_flag
  const std::uint32_t width = bits.TakeExpGolomb();
  const std::uint32_t height = bits.TakeExpGolomb();
  if (bits.Ok()) sizes.push_back({width, height});
}

// The parameter sets of an hvcC property: after 22 bytes of profile and
// format fields, arrays of NAL units of one type each.
void AddConfigurationSizes(TBytes hvcC, std::vector<TCodedSize>& sizes) {
  TFields fields(hvcC);
  fields.TakeBytes(22);
  const std::uint64_t arrays = fields.Take(1);
  for (std::uint64_t a = 0; a < arrays && fields.Ok(); ++a) {
    const auto type = static_cast<int>(fields.Take(1) & 0x3F);
    const std::uint64_t units = fields.Take(2);
    for (std::uint64_t u = 0; u < units && fields.Ok(); ++u) {
      const TBytes nal = fields.TakeBytes(static_cast<std::size_t>(fields.Take(2)));
      if (type == kSequenceParameterSet) AddSequenceSize(nal, sizes);
    }
  }
}

struct TExtent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct TItemLocation {
  std::uint64_t method = 0;  // 0 in the file, 1 in the idat box
  std::vector<TExtent> extents;
};

std::map<std::uint32_t, TItemLocation> ItemLocations(TBytes iloc) {
  std::map<std::uint32_t, TItemLocation> items;
  TFields fields(iloc);
  const std::uint64_t version = fields.TakeVersion();
  const std::uint64_t sizes = fields.Take(2);
  const auto offsetBytes = static_cast<std::size_t>(sizes >> 12);
  const auto lengthBytes = static_cast<std::size_t>((sizes >> 8) & 15);
  const auto baseBytes = static_cast<std::size_t>((sizes >> 4) & 15);
  const auto indexBytes = static_cast<std::size_t>(version == 1 || version == 2 ? sizes & 15 : 0);
  const std::uint64_t count = fields.Take(version < 2 ? 2 : 4);
  for (std::uint64_t i = 0; i < count && fields.Ok(); ++i) {
    const auto id = static_cast<std::uint32_t>(fields.Take(version < 2 ? 2 : 4));
    TItemLocation item;
    if (version == 1 || version == 2) item.method = fields.Take(2) & 15;
    fields.Take(2);  // data_reference_index
    const std::uint64_t base = fields.Take(baseBytes);
    const std::uint64_t extents = fields.Take(2);
    for (std::uint64_t e = 0; e < extents && fields.Ok(); ++e) {
      fields.Take(indexBytes);
      const std::uint64_t offset = fields.Take(offsetBytes);
      item.extents.push_back({base + offset, fields.Take(lengthBytes)});
    }
    if (fields.Ok()) items[id] = std::move(item);
  }
  return items;
}

// An item's data: its extents one after another, in the file or in idat.
class TItemData {
 public:
  TItemData(TFileReader& file, TBytes idat, const TItemLocation& location) : file_(file), idat_(idat) {
    method_ = location.method;
    for (TExtent extent : location.extents) {
      // A length of 0 is the rest of the file.
      if (extent.length == 0 && method_ == 0 && extent.offset < file.Size()) {
        extent.length = file.Size() - extent.offset;
      }
      extents_.push_back(extent);
      size_ += extent.length;
    }
  }
  std::uint64_t Size() const { return size_; }

  // The count bytes at offset, or fewer where the data ends or a read fails.
  std::vector<std::uint8_t> Read(std::uint64_t offset, std::size_t count) const {
    std::vector<std::uint8_t> bytes;
    for (const TExtent& extent : extents_) {
      if (bytes.size() == count) break;
      if (offset >= extent.length) {
        offset -= extent.length;
        continue;
      }
      const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count - bytes.size(), extent.length - offset));
      const std::size_t at = bytes.size();
      bytes.resize(at + part);
      if (!ReadAt(extent.offset + offset, bytes.data() + at, part)) {
        bytes.resize(at);
        break;
      }
      offset = 0;
    }
    return bytes;
  }

 private:
  bool ReadAt(std::uint64_t position, std::uint8_t* out, std::size_t count) const {
    if (method_ == 1) {
      if (position > idat_.size() || count > idat_.size() - position) return false;
      std::copy_n(idat_.begin() + static_cast<std::ptrdiff_t>(position), count, out);
      return true;
    }
    return method_ == 0 && file_.Seek(position) && file_.ReadFully(out, count) == static_cast<long long>(count);
  }

  TFileReader& file_;
  TBytes idat_;
  std::uint64_t method_ = 0;
  std::vector<TExtent> extents_;
  std::uint64_t size_ = 0;
};

// The parameter sets among the NAL units of an item's data, each behind
// its 4-byte length as libheif hands them to libde265.
void AddDataSizes(const TItemData& data, std::vector<TCodedSize>& sizes) {
  std::uint64_t at = 0;
  for (int unit = 0; unit < kMaxNalUnits && at + 6 <= data.Size(); ++unit) {
    const std::vector<std::uint8_t> head = data.Read(at, 6);
    if (head.size() < 6) return;
    const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                 (std::uint32_t{head[2]} << 8) | head[3];
    if (((head[4] >> 1) & 0x3F) == kSequenceParameterSet) {
      const std::vector<std::uint8_t> nal = data.Read(at + 4, std::min(length, kMaxParameterSetBytes));
      AddSequenceSize(nal, sizes);
    }
    at += 4 + std::uint64_t{length};
  }
}

// The item types libheif 1.15 takes for pictures.
bool IsPictureType(std::uint32_t type) {
  for (const std::uint32_t picture :
       {Fourcc("hvc1"), Fourcc("av01"), Fourcc("grid"), Fourcc("iden"), Fourcc("iovl"), Fourcc("vvc1")}) {
    if (type == picture) return true;
  }
  return false;
}

bool IsDerivedType(std::uint32_t type) {
  return type == Fourcc("grid") || type == Fourcc("iden") || type == Fourcc("iovl");
}

std::string TypeText(std::uint32_t type) {
  if (type == 0) return {};  // an entry without a type
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((type >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

// ReadPrimaryParts but for the file's position.
TPrimaryParts ReadParts(TFileReader& file) {
  TPrimaryParts result;
  result.moreThanOneMetaBox = HasMoreThanOneMetaBox(file);
  const std::vector<std::uint8_t> metaBoxes = ReadMetaBoxes(file);
  const std::vector<TBox> meta = BoxesIn(metaBoxes);
  const std::optional<std::uint32_t> primaryItem = PrimaryItem(meta);
  if (!primaryItem) return result;
  const std::uint32_t primary = *primaryItem;

  // Item types, from the item info entries of version 2 and 3 (one of an
  // earlier version has none: 0). An item with more than one entry is, as
  // libheif takes it, of its first.
  std::map<std::uint32_t, std::uint32_t> types;
  TFields iinf(Find(meta, Fourcc("iinf")));
  iinf.Take(iinf.TakeVersion() == 0 ? 2 : 4);
  for (const TBox& entry : BoxesIn(iinf.Rest())) {
    if (entry.type != Fourcc("infe")) continue;
    TFields infe(entry.payload);
    const std::uint64_t version = infe.TakeVersion();
    const auto id = static_cast<std::uint32_t>(infe.Take(version == 3 ? 4 : 2));
    infe.Take(2);  // item_protection_index
    const auto type = version < 2 ? 0 : static_cast<std::uint32_t>(infe.Take(4));
    if (infe.Ok()) types.try_emplace(id, type);
  }
  if (const auto type = types.find(primary); type != types.end()) result.primaryType = TypeText(type->second);

  // The pictures the primary is derived from (dimg: from the derived one to
  // its sources) and the auxiliary pictures (auxl: from the auxiliary one
  // to its master).
  std::multimap<std::uint32_t, std::uint32_t> sources;
  std::multimap<std::uint32_t, std::uint32_t> auxiliaries;
  TFields iref(Find(meta, Fourcc("iref")));
  const std::size_t idBytes = iref.TakeVersion() == 0 ? 2 : 4;
  // As libheif reads them: one after another, whatever size each box of
  // references says it has (a reference box that says it reaches past the
  // iref box still gives libheif its references).
  while (iref.Ok() && !iref.Rest().empty()) {
    const std::uint64_t size = iref.Take(4);
    const auto type = static_cast<std::uint32_t>(iref.Take(4));
    if (size == 1) iref.Take(8);
    if (type == Fourcc("uuid")) iref.TakeBytes(16);
    const auto from = static_cast<std::uint32_t>(iref.Take(idBytes));
    const std::uint64_t count = iref.Take(2);
    for (std::uint64_t i = 0; i < count && iref.Ok(); ++i) {
      const auto to = static_cast<std::uint32_t>(iref.Take(idBytes));
      if (!iref.Ok()) break;
      if (type == Fourcc("dimg")) sources.emplace(from, to);
      if (type == Fourcc("auxl")) auxiliaries.emplace(to, from);
    }
  }
  std::set<std::uint32_t> parts{primary};
  std::vector<std::uint32_t> pending{primary};
  while (!pending.empty()) {
    const std::uint32_t item = pending.back();
    pending.pop_back();
    if (const auto type = types.find(item); type != types.end() && IsDerivedType(type->second)) {
      const auto [first, last] = sources.equal_range(item);
      for (auto link = first; link != last && !result.derivedFromNonPicture; ++link) {
        const auto source = types.find(link->second);
        if (source == types.end() || !IsPictureType(source->second)) {
          result.derivedFromNonPicture = true;
          result.nonPictureType = source == types.end() ? "" : TypeText(source->second);
        }
      }
    }
    for (const auto& links : {&sources, &auxiliaries}) {
      const auto [first, last] = links->equal_range(item);
      for (auto link = first; link != last; ++link) {
        if (parts.insert(link->second).second) pending.push_back(link->second);
      }
    }
  }

  // Each item's properties: ipco lists them, ipma says which belong to
  // which item.
  const std::vector<TBox> iprp = BoxesIn(Find(meta, Fourcc("iprp")));
  const std::vector<TBox> properties = BoxesIn(Find(iprp, Fourcc("ipco")));
  const std::multimap<std::uint32_t, std::size_t> propertiesOf =
      ItemProperties(Find(iprp, Fourcc("ipma")), properties.size());

  const std::map<std::uint32_t, TItemLocation> locations = ItemLocations(Find(meta, Fourcc("iloc")));
  const TBytes idat = Find(meta, Fourcc("idat"));
  std::vector<TCodedSize>& sizes = result.hevcSizes;
  for (const std::uint32_t item : parts) {
    const auto type = types.find(item);
    if (type == types.end() || type->second != Fourcc("hvc1")) continue;
    const auto [first, last] = propertiesOf.equal_range(item);
    for (auto property = first; property != last; ++property) {
      if (properties[property->second].type == Fourcc("hvcC")) {
        AddConfigurationSizes(properties[property->second].payload, sizes);
      }
    }
    if (const auto location = locations.find(item); location != locations.end()) {
      AddDataSizes(TItemData(file, idat, location->second), sizes);
    }
  }
  return result;
}

}  // namespace

TPrimaryParts ReadPrimaryParts(TFileReader& file) {
  const std::uint64_t position = file.Position();
  TPrimaryParts parts = ReadParts(file);
  // libheif reads on from where it was.
  file.Seek(position);
  return parts;
}

}  // namespace quorvel::heif
