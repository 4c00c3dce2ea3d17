/*
 * Turns an XML packet into a list of wanted properties with their byte ranges, then splices
 * changes into a copy of those bytes without writing the XML anew. Reading runs expat once over
 * the stored bytes; its start, text and end callbacks keep a stack of open elements and append
 * each property found together with its place. Replacing and removing only queue a change by
 * property index. The final text is built from the untouched bytes and the queue, so offsets taken
 * while reading stay valid throughout.
 */
#include "imageio/xmp_packet_internal.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <expat.h>

namespace quorvel::xmp_packet {
namespace {

// Between a namespace URI, a local name and a prefix in the names expat
// reports; a byte no URI or name holds.
constexpr char kSeparator = '\x01';

// Views into the string given to Split, so a name must not outlive the expat callback that
// supplied it.
struct TName {
  std::string_view xmpNamespace;  // empty: none
  std::string_view local;
  std::string_view prefix;        // empty: none
  std::string Qualified() const {
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
  }
};

// Takes the three shapes expat reports, with | for the separator: "local", "uri|local" (default
// namespace, no prefix) and "uri|local|prefix".
TName Split(std::string_view name) {
  const std::size_t first = name.find(kSeparator);
  if (first == std::string_view::npos) return {{}, name, {}};
  const std::size_t second = name.find(kSeparator, first + 1);
  const std::string_view local = name.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                          : second - first - 1);
  return {name.substr(0, first), local, second == std::string_view::npos ? std::string_view() : name.substr(second + 1)};
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Offsets from the tag's '<'. In <r a:B="12"> begin is 2, valueBegin 8, valueEnd 10 and end 11, so
// cutting begin to end leaves <r>.
struct TAttributePlace {
  std::size_t valueBegin;
  std::size_t valueEnd;
  std::size_t begin;  // the white space before its name
  std::size_t end;    // after its closing quote
};

// Where the attribute qualifiedName lies in a start tag (offsets from its
// '<'); the tag is well-formed, as expat has read it.
std::optional<TAttributePlace> FindAttribute(std::string_view tag, std::string_view qualifiedName) {
  std::size_t i = 1;
  while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  while (i < tag.size()) {
    // Taken before the white space is skipped, so that removing the attribute takes its leading
    // space too.
    const std::size_t begin = i;
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
    const std::size_t nameBegin = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=') ++i;
    const std::string_view name = tag.substr(nameBegin, i - nameBegin);
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') break;
    ++i;
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
    // Only the same quote closes the value; the other kind, '/' or '>' may stand inside it.
    const char quote = tag[i++];
    const std::size_t valueBegin = i;
    while (i < tag.size() && tag[i] != quote) ++i;
    if (i >= tag.size()) break;
    const std::size_t valueEnd = i++;
    if (name == qualifiedName) return TAttributePlace{valueBegin, valueEnd, begin, i};
  }
  return std::nullopt;
}

struct TParserRelease {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

// Collects the wanted properties with their places while expat reads.
class TReader {
 public:
  TReader(TPacket& packet, const std::function<bool(std::string_view, std::string_view)>& wanted)
      : packet_(packet), wanted_(wanted) {}

  bool Run(std::size_t size) {
    // Naming the encoding here overrides whatever the XML declaration says.
    const std::unique_ptr<XML_ParserStruct, TParserRelease> parser(XML_ParserCreateNS("UTF-8", kSeparator));
    if (!parser) return false;
    parser_ = parser.get();
    // Makes expat report prefixes as well; without them Qualified could not rebuild the name as
    // the tag spells it, and FindAttribute would miss prefixed attributes.
    XML_SetReturnNSTriplet(parser_, XML_TRUE);
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &TReader::Start, &TReader::End);
    XML_SetCharacterDataHandler(parser_, &TReader::Characters);
    XML_SetStartDoctypeDeclHandler(parser_, &TReader::Doctype);
    const auto* data = reinterpret_cast<const char*>(packet_.packet_.data());
    // expat takes an int; a marker's packet is far below.
    if (size > 1u << 30) return false;
    // The whole packet goes in as one final piece, so a document cut short is an error and byte
    // indexes count from the packet's start.
    return XML_Parse(parser_, data, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK && !refused_;
  }

 private:
  // An element whose end tag has not been reached; begin is the offset of its '<', contentBegin
  // the one just past its start tag.
  struct TOpen {
    std::string xmpNamespace;
    std::string name;
    std::string qualified;
    std::size_t begin;
    std::size_t contentBegin;
    bool wanted;
    bool elements = false;
    std::string text;
  };

  // Expat gives -1 when it has no position; clamping keeps the cast from turning that into a huge
  // offset.
  std::size_t Index() const { return static_cast<std::size_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser_))); }
  std::size_t Count() const { return static_cast<std::size_t>(std::max(0, XML_GetCurrentByteCount(parser_))); }

  // Both vectors grow together, since one index addresses a property and its place.
  void Add(TProperty property, const TPacket::TPlace& place) {
    packet_.properties_.push_back(std::move(property));
    packet_.places_.push_back(place);
  }

  // Attributes are added here but an element only in End, so a wanted child comes before its
  // wanted parent in the list.
  static void XMLCALL Start(void* user, const XML_Char* element, const XML_Char** attributes) {
    auto& self = *static_cast<TReader*>(user);
    const std::size_t begin = self.Index();
    const std::size_t count = self.Count();
    if (!self.open_.empty()) self.open_.back().elements = true;
    const std::string_view tag(reinterpret_cast<const char*>(self.packet_.packet_.data()) + begin, count);
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
      const TName name = Split(attributes[i]);
      if (name.xmpNamespace.empty() || !self.wanted_(name.xmpNamespace, name.local)) continue;
      const std::optional<TAttributePlace> place = FindAttribute(tag, name.Qualified());
      if (!place) continue;
      // The value kept is expat's, with references resolved, while the place covers the raw bytes
      // between the quotes.
      self.Add({std::string(name.xmpNamespace), std::string(name.local), std::string(attributes[i + 1])},
               {begin + place->valueBegin, begin + place->valueEnd, begin + place->begin, begin + place->end, {}});
    }
    const TName name = Split(element);
    self.open_.push_back({std::string(name.xmpNamespace), std::string(name.local), name.Qualified(), begin,
                          begin + count, !name.xmpNamespace.empty() && self.wanted_(name.xmpNamespace, name.local),
                          false, {}});
  }

  static void XMLCALL End(void* user, const XML_Char*) {
    auto& self = *static_cast<TReader*>(user);
    TOpen open = std::move(self.open_.back());
    self.open_.pop_back();
    // Unwanted elements are pushed and popped as well, or the stack would no longer match the
    // nesting.
    if (!open.wanted) return;
    const std::size_t endTag = self.Index();
    const std::size_t endCount = self.Count();
    // Expat reports the end of <a:B/> with no bytes of its own; <a:B></a:B> has an end tag and
    // gets an empty value instead.
    if (endCount == 0) {
      // <ns:Name/>: a replacement writes the element out whole.
      self.Add({open.xmpNamespace, open.name, std::nullopt},
               {open.begin, open.contentBegin, open.begin, open.contentBegin, open.qualified});
      return;
    }
    std::optional<std::string> value;
    if (!open.elements) value = std::move(open.text);
    // For <a:B>12</a:B> at offset 100, a replacement takes 105 to 107 and a removal 100 to 113.
    self.Add({open.xmpNamespace, open.name, std::move(value)},
             {open.contentBegin, endTag, open.begin, endTag + endCount, {}});
  }

  // Expat may hand over one run of text in several pieces, hence the append; text inside a child
  // goes to the child's entry.
  static void XMLCALL Characters(void* user, const XML_Char* text, int length) {
    auto& self = *static_cast<TReader*>(user);
    if (!self.open_.empty() && self.open_.back().wanted) self.open_.back().text.append(text, static_cast<std::size_t>(length));
  }

  static void XMLCALL Doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& self = *static_cast<TReader*>(user);
    self.refused_ = true;
    XML_StopParser(self.parser_, XML_FALSE);
  }

  TPacket& packet_;
  const std::function<bool(std::string_view, std::string_view)>& wanted_;
  // Borrowed from Run, which frees the parser on return; only the callbacks use it.
  XML_Parser parser_ = nullptr;
  std::vector<TOpen> open_;
  bool refused_ = false;
};

std::optional<TPacket> TPacket::Read(std::span<const std::uint8_t> packet,
                                     const std::function<bool(std::string_view, std::string_view)>& wanted) {
  TPacket read;
  read.packet_.assign(packet.begin(), packet.end());
  // The padding is hidden from expat but stays in packet_, so Text writes it back.
  std::size_t size = packet.size();
  while (size > 0 && packet[size - 1] == 0) --size;
  if (!TReader(read, wanted).Run(size)) return std::nullopt;
  return read;
}

void TPacket::Replace(std::size_t index, std::string text) {
  // No value and no element name means an element with elements inside; new text cannot stand in
  // for those, so it is removed.
  if (!properties_[index].value && places_[index].element.empty()) return Remove(index);
  changes_.push_back({index, false, std::move(text)});
}

void TPacket::Remove(std::size_t index) { changes_.push_back({index, true, {}}); }

bool TPacket::Changed() const { return !changes_.empty(); }

std::vector<std::uint8_t> TPacket::Text() const {
  struct TEdit {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };
  std::vector<TEdit> edits;
  for (const TChange& change : changes_) {
    const TPlace& place = places_[change.index];
    if (change.remove) {
      edits.push_back({place.removeBegin, place.removeEnd, {}});
    } else if (!place.element.empty()) {
      // With the text 12, <a:B/> becomes <a:B>12</a:B>.
      edits.push_back({place.begin, place.end, "<" + place.element + ">" + change.text + "</" + place.element + ">"});
    } else {
      edits.push_back({place.begin, place.end, change.text});
    }
  }
  // Puts a removed element ahead of changes within it; changes with the same start keep the order
  // they were queued in.
  std::stable_sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.begin < b.begin; });
  std::vector<std::uint8_t> text;
  text.reserve(packet_.size());
  std::size_t copied = 0;
  for (const TEdit& edit : edits) {
    // An edit inside one made already (a property within a removed one) has gone with it.
    if (edit.begin < copied) continue;
    // Copies the unchanged bytes since the last edit. Replacing bytes 8 to 10 with 345 copies 0 to
    // 8, adds three bytes and goes on from 10.
    text.insert(text.end(), packet_.begin() + static_cast<std::ptrdiff_t>(copied),
                packet_.begin() + static_cast<std::ptrdiff_t>(edit.begin));
    text.insert(text.end(), edit.text.begin(), edit.text.end());
    copied = edit.end;
  }
  text.insert(text.end(), packet_.begin() + static_cast<std::ptrdiff_t>(copied), packet_.end());
  return text;
}

}  // namespace quorvel::xmp_packet
