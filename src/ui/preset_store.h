#pragma once
// The user's presets in the settings store, beside the main window's
// values: the group "Presets", a group a preset below it, every choice a
// text (convert/presets.h), read and written through the window's QSettings
// so that quorvel-batch finds them where the window keeps everything else.

#include <QSettings>
#include <QString>

#include <vector>

#include "convert/presets.h"

namespace quorvel::ui {

// The groups right below the top-level group parent of settings, as the
// window reads them: a value that is a QString is its text, a QStringList
// its texts joined by commas (an INI file reads an unquoted text with
// commas as one), any other no text; a group without a name, which
// QSettings gives for "parent//x", is none. Sorted as
// core/platform/stored_settings.h sorts them, groups and values by name.
std::vector<TStoredGroup> StoredGroupsOf(QSettings& settings, const QString& parent);

class TPresetStore {
 public:
  // settings must outlive the store.
  explicit TPresetStore(QSettings& settings) : settings_(settings) {}

  // Every preset, built in and saved, read anew (PresetsOf of
  // StoredGroupsOf).
  TPresetList Read() const;

  // Keeps choices as the preset name, in place of any saved preset of that
  // name (SamePresetName); name must have no PresetNameProblem. Throws
  // quorvel::Exception when the store cannot be written.
  void Save(const QString& name, const TPresetChoices& choices);
  // Removes every saved preset named name. Throws as Save does.
  void Remove(const QString& name);

 private:
  // The saved presets' groups named name, in any case of a to z.
  QStringList GroupsNamed(const QString& name) const;
  void Sync();

  QSettings& settings_;
};

}  // namespace quorvel::ui
