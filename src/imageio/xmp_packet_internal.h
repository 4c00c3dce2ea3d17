#pragma once
// An XMP packet read with expat, and changed by the bytes: properties found
// where they are written, their values replaced or the properties taken
// out, and everything else left byte for byte. Only metadata_policy.cpp
// uses this.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::xmp_packet {

// A property as the packet writes it: an attribute (ns:Name="value") or an
// element (<ns:Name>value</ns:Name>).
struct TProperty {
  std::string xmpNamespace;  // its namespace's URI
  std::string name;
  // The value's text; nothing for an element with elements inside (a
  // structure, an array) or an attribute-less empty element.
  std::optional<std::string> value;
};

class TPacket {
 public:
  // Reads packet, keeping the properties wanted says it wants. Nothing when
  // the packet is no well-formed XML or declares a document type (XMP has
  // none; entity declarations are how XML is made to explode). Zero bytes
  // that pad its end are passed over.
  static std::optional<TPacket> Read(std::span<const std::uint8_t> packet,
                                     const std::function<bool(std::string_view, std::string_view)>& wanted);

  const std::vector<TProperty>& Properties() const { return properties_; }
  // New text for property index (only digits, letters and '/' are written
  // as they are; anything else is the caller's to escape).
  void Replace(std::size_t index, std::string text);
  void Remove(std::size_t index);
  bool Changed() const;
  // The packet with the changes made.
  std::vector<std::uint8_t> Text() const;

 private:
  struct TPlace {
    std::size_t begin = 0;  // the bytes a replacement takes
    std::size_t end = 0;
    std::size_t removeBegin = 0;  // the bytes a removal takes
    std::size_t removeEnd = 0;
    std::string element;  // for an empty element: its qualified name, to write it out
  };
  struct TChange {
    std::size_t index;
    bool remove;
    std::string text;
  };
  std::vector<std::uint8_t> packet_;
  std::vector<TProperty> properties_;
  std::vector<TPlace> places_;
  std::vector<TChange> changes_;
  friend class TReader;
};

}  // namespace quorvel::xmp_packet
