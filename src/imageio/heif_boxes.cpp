#include "imageio/heif_boxes_internal.h"

#include "imageio/reader_support_internal.h"

namespace quorvel::heif {

namespace {

// The most of a meta box that is read: far more than the boxes of any
// picture take (a grid of hundreds of tiles takes some kilobytes); a larger
// one is left to libheif.
constexpr std::uint64_t kMaxMetaBytes = std::uint64_t{16} << 20;
constexpr std::size_t kFullBoxBytes = 4;  // version and flags
// The most top-level boxes looked at for the meta box, which follows the
// file type box in every file written to the standard.
constexpr int kMaxTopLevelBoxes = 1024;

}  // namespace

std::vector<TBox> BoxesIn(TBytes bytes) {
  std::vector<TBox> boxes;
  TFields fields(bytes);
  while (fields.Rest().size() >= 8) {
    std::uint64_t size = fields.Take(4);
    const auto type = static_cast<std::uint32_t>(fields.Take(4));
    std::uint64_t header = 8;
    if (size == 1) {
      size = fields.Take(8);
      header = 16;
    } else if (size == 0) {
      size = fields.Rest().size() + header;
    }
    if (!fields.Ok() || size < header || size - header > fields.Rest().size()) break;
    boxes.push_back({type, fields.TakeBytes(static_cast<std::size_t>(size - header))});
  }
  return boxes;
}

TBytes Find(const std::vector<TBox>& boxes, std::uint32_t type) {
  for (const TBox& box : boxes) {
    if (box.type == type) return box.payload;
  }
  return {};
}

namespace {

struct TTopLevelBox {
  std::uint64_t at = 0;  // where its payload begins
  std::uint64_t bytes = 0;
};

// The file's top-level meta boxes, header by header, as far as the boxes lie
// within the file: at most two. The file's position is left anywhere.
std::vector<TTopLevelBox> TopLevelMetaBoxes(TFileReader& file) {
  std::vector<TTopLevelBox> metas;
  std::uint64_t at = 0;
  for (int box = 0; box < kMaxTopLevelBoxes && at < file.Size() && metas.size() < 2; ++box) {
    std::uint8_t header[16];
    const long long got = file.Seek(at) ? file.ReadFully(header, sizeof header) : -1;
    if (got < 8) break;
    TFields fields(TBytes(header, static_cast<std::size_t>(got)));
    std::uint64_t size = fields.Take(4);
    const auto type = static_cast<std::uint32_t>(fields.Take(4));
    std::uint64_t headerBytes = 8;
    if (size == 1) {
      size = fields.Take(8);
      headerBytes = 16;
    } else if (size == 0) {
      size = file.Size() - at;
    }
    if (!fields.Ok() || size < headerBytes || size > file.Size() - at) break;
    if (type == Fourcc("meta")) metas.push_back({at + headerBytes, size - headerBytes});
    at += size;
  }
  return metas;
}

}  // namespace

std::vector<std::uint8_t> ReadMetaBoxes(TFileReader& file) {
  const std::uint64_t position = file.Position();
  std::vector<std::uint8_t> meta;
  const std::vector<TTopLevelBox> metas = TopLevelMetaBoxes(file);
  if (!metas.empty()) {
    const TTopLevelBox& box = metas.front();
    if (box.bytes >= kFullBoxBytes && box.bytes <= kMaxMetaBytes && file.Seek(box.at + kFullBoxBytes)) {
      ResizeDecodeBuffer(meta, box.bytes - kFullBoxBytes);
      if (file.ReadFully(meta.data(), meta.size()) != static_cast<long long>(meta.size())) meta.clear();
    }
  }
  file.Seek(position);
  return meta;
}

bool HasMoreThanOneMetaBox(TFileReader& file) {
  const std::uint64_t position = file.Position();
  const bool more = TopLevelMetaBoxes(file).size() > 1;
  file.Seek(position);
  return more;
}

std::optional<std::uint32_t> PrimaryItem(const std::vector<TBox>& meta) {
  TFields pitm(Find(meta, Fourcc("pitm")));
  const std::uint64_t version = pitm.TakeVersion();
  const auto primary = static_cast<std::uint32_t>(pitm.Take(version == 0 ? 2 : 4));
  if (!pitm.Ok()) return std::nullopt;
  return primary;
}

std::multimap<std::uint32_t, std::size_t> ItemProperties(TBytes ipma, std::size_t propertyCount) {
  std::multimap<std::uint32_t, std::size_t> properties;
  TFields fields(ipma);
  const std::uint64_t version = fields.Take(1);
  const bool wideIndices = (fields.Take(3) & 1) != 0;
  const std::uint64_t entries = fields.Take(4);
  for (std::uint64_t i = 0; i < entries && fields.Ok(); ++i) {
    const auto item = static_cast<std::uint32_t>(fields.Take(version < 1 ? 2 : 4));
    const std::uint64_t count = fields.Take(1);
    for (std::uint64_t k = 0; k < count && fields.Ok(); ++k) {
      // The essential bit first; index 0 names no property.
      const std::uint64_t index = wideIndices ? fields.Take(2) & 0x7FFF : fields.Take(1) & 0x7F;
      if (fields.Ok() && index >= 1 && index <= propertyCount) properties.emplace(item, index - 1);
    }
  }
  return properties;
}

}  // namespace quorvel::heif
