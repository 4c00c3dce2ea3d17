/*
 * Looks samplings up in kChromaSubsamplings, by name or by value.
 */
#include "imageio/jpeg_coding.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

std::optional<TChromaSubsampling> ChromaSubsamplingNamed(std::string_view name) {
  for (const TChromaSubsamplingName& entry : kChromaSubsamplings) {
    if (entry.name == name) return entry.subsampling;
  }
  // Only exact spellings match: "420" ends here.
  return std::nullopt;
}

std::string_view NameOf(TChromaSubsampling subsampling) {
  const auto entry =
      std::find_if(std::begin(kChromaSubsamplings), std::end(kChromaSubsamplings),
                   [subsampling](const TChromaSubsamplingName& e) { return e.subsampling == subsampling; });
  // Dereferenced without an end check, so every enumerator needs a table row.
  return entry->name;
}

}  // namespace quorvel
