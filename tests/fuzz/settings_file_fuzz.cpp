// libFuzzer target: the desktop program's settings file as quorvel-batch
// reads it (an INI file as QSettings writes it), and the presets in it.
// Groups come out sorted, each once, with names and values of their own;
// every preset kept has a name a preset may have, and its choices, stored
// again and read back, are the same.

#include <cstdint>
#include <string_view>
#include <vector>

#include "convert/presets.h"
#include "core/settings_file.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<TStoredGroup> groups = StoredGroupsInIniText(text, kPresetGroup);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].name.empty() || groups[i].name.find('/') != std::string::npos) __builtin_trap();
    if (i > 0 && !(groups[i - 1].name < groups[i].name)) __builtin_trap();
    for (const TStoredValue& value : groups[i].values) {
      if (value.name.find('/') != std::string::npos) __builtin_trap();
    }
  }
  const TPresetList list = PresetsOf(groups);
  for (const TPreset& preset : list.presets) {
    if (preset.builtIn) continue;
    if (!PresetNameProblem(preset.name).empty()) __builtin_trap();
    const std::vector<TStoredGroup> again = {{preset.name, StoredValuesOf(preset.choices)}};
    const TPresetList reread = PresetsOf(again);
    const TPreset* same = FindPreset(reread, preset.name);
    if (same == nullptr || same->builtIn || !(same->choices == preset.choices)) __builtin_trap();
  }
  return 0;
}
