/*
 * Keeps presets as groups of texts in QSettings. Reading gathers the groups into sorted plain
 * values and hands them to PresetsOf; saving and removing first collect the stored groups whose
 * names match, delete those, and end in Sync, which turns a failed write into an exception. The
 * QSettings object is shared and its current group is state, so a beginGroup here is matched by an
 * endGroup before the function returns.
 */
#include "ui/preset_store.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "core/errors.h"

namespace quorvel::ui {
namespace {

const QString kGroup = QString::fromLatin1(kPresetGroup.data(), static_cast<qsizetype>(kPresetGroup.size()));

}  // namespace

std::vector<TStoredGroup> StoredGroupsOf(QSettings& settings, const QString& parent) {
  const auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
  std::vector<TStoredGroup> groups;
  settings.beginGroup(parent);
  for (const QString& name : settings.childGroups()) {
    if (name.isEmpty()) continue;
    settings.beginGroup(name);
    TStoredGroup group{name.toStdString(), {}};
    for (const QString& key : settings.childKeys()) {
      const QVariant value = settings.value(key);
      // Stays unset for a value of another type, so the key is still listed, but without a text.
      std::optional<std::string> text;
      if (value.typeId() == QMetaType::QString) text = value.toString().toStdString();
      if (value.typeId() == QMetaType::QStringList) text = value.toStringList().join(QLatin1Char(',')).toStdString();
      group.values.push_back({key.toStdString(), std::move(text)});
    }
    settings.endGroup();
    // Names compare as bytes, so capitals come first: "Zed" stands before "abc".
    std::sort(group.values.begin(), group.values.end(), byName);
    groups.push_back(std::move(group));
  }
  settings.endGroup();
  std::sort(groups.begin(), groups.end(), byName);
  return groups;
}

TPresetList TPresetStore::Read() const { return PresetsOf(StoredGroupsOf(settings_, kGroup)); }

QStringList TPresetStore::GroupsNamed(const QString& name) const {
  QStringList named;
  settings_.beginGroup(kGroup);
  for (const QString& group : settings_.childGroups()) {
    if (SamePresetName(group.toStdString(), name.toStdString())) named << group;
  }
  settings_.endGroup();
  return named;
}

void TPresetStore::Save(const QString& name, const TPresetChoices& choices) {
  // Looked up before beginGroup: GroupsNamed opens the same group itself, and groups nest.
  const QStringList replaced = GroupsNamed(name);
  settings_.beginGroup(kGroup);
  // Old groups go whole, so a key the new choices lack does not survive, and "photo" gives way to
  // "Photo".
  for (const QString& group : replaced) settings_.remove(group);
  settings_.beginGroup(name);
  for (const TStoredValue& value : StoredValuesOf(choices)) {
    settings_.setValue(QString::fromStdString(value.name), QString::fromStdString(*value.text));
  }
  settings_.endGroup();
  settings_.endGroup();
  Sync();
}

void TPresetStore::Remove(const QString& name) {
  const QStringList removed = GroupsNamed(name);
  settings_.beginGroup(kGroup);
  for (const QString& group : removed) settings_.remove(group);
  settings_.endGroup();
  Sync();
}

// Called with the groups closed again, so that the exception leaves no group open in the shared
// settings.
void TPresetStore::Sync() {
  settings_.sync();
  if (settings_.status() != QSettings::NoError) {
    throw quorvel::Exception(QCoreApplication::translate("SettingsStore", "Failed to set data for '%1'")
                                 .arg(kGroup)
                                 .toStdString());
  }
}

}  // namespace quorvel::ui
