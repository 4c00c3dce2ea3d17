// The main window's presets: the list that shows and sets them, and the
// menu that saves the window's values as one and renames or deletes a
// saved one (convert/presets.h; kept in the settings store by
// preset_store.h).

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <exception>
#include <functional>

#include "ui/dialogs.h"
#include "ui/main_form.h"

namespace quorvel::ui {
namespace {

// The list's first item: the window's values are no preset.
const QString kCustom = QStringLiteral("Custom");

QString NameOf(const TPreset& preset) { return QString::fromStdString(preset.name); }

}  // namespace

void TQuorvelMainForm::ShowPresets() {
  presets_ = presetStore->Read();
  presetList->clear();
  presetList->addItem(kCustom);
  // Shown, not chosen: choosing it would change nothing.
  if (auto* model = qobject_cast<QStandardItemModel*>(presetList->model())) model->item(0)->setEnabled(false);
  presetList->setItemData(0, QStringLiteral("The window's values are none of the presets"), Qt::ToolTipRole);
  for (const TPreset& preset : presets_.presets) {
    presetList->addItem(NameOf(preset));
    // The whole name too, which a narrow list may cut short.
    presetList->setItemData(presetList->count() - 1,
                            NameOf(preset) + (preset.builtIn ? QStringLiteral(": built in")
                                                             : QStringLiteral(": saved by you")),
                            Qt::ToolTipRole);
  }
  // The names whole in the open list, however narrow the list is.
  presetList->view()->setMinimumWidth(presetList->view()->sizeHintForColumn(0) +
                                      presetList->view()->verticalScrollBar()->sizeHint().width());
  ShowCurrentPreset();
}

void TQuorvelMainForm::FitPresetList() {
  // The texts every window shows: "Custom" and the built-in presets' names.
  QStringList texts{kCustom};
  for (const TPreset& preset : BuiltInPresets()) texts << NameOf(preset);
  QStyleOptionComboBox option;
  option.initFrom(presetList);
  // The field the current text is drawn in, less the margins styles draw it
  // with (Fusion's reach 3 pixels from each side).
  const int room =
      presetList->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, presetList).width() -
      6;
  QFont font = presetList->font();
  font.setStretch(100);
  const auto widest = [&texts](const QFont& each) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, QFontMetrics(each).horizontalAdvance(text));
    return width;
  };
  for (int stretch = 100; stretch > 50 && widest(font) > room; stretch -= 2) font.setStretch(stretch - 2);
  presetList->setFont(font);
}

void TQuorvelMainForm::ShowCurrentPreset() {
  if (presetList->count() == 0) return;  // not yet filled
  const TPresetChoices current = PresetChoices();
  int shown = 0;
  for (std::size_t i = 0; i < presets_.presets.size(); ++i) {
    const TPreset& preset = presets_.presets[i];
    if (preset.choices != current) continue;
    if (shown == 0 || NameOf(preset) == chosenPreset_) shown = static_cast<int>(i) + 1;
  }
  presetList->setCurrentIndex(shown);
  presetList->setToolTip(presetList->itemData(shown, Qt::ToolTipRole).toString());
}

const TPreset* TQuorvelMainForm::ShownPreset() const {
  const int index = presetList->currentIndex() - 1;
  return index >= 0 && index < static_cast<int>(presets_.presets.size()) ? &presets_.presets[index] : nullptr;
}

void TQuorvelMainForm::PresetListActivated(int index) {
  if (index < 1 || index > static_cast<int>(presets_.presets.size())) {
    ShowCurrentPreset();
    return;
  }
  const TPreset preset = presets_.presets[index - 1];
  chosenPreset_ = NameOf(preset);
  for (const TWindowValue& value : WindowValues()) {
    content->findChild<QWidget*>(QString::fromLatin1(value.component))
        ->setProperty(value.property, preset.choices.*value.field);
  }
  runChoices->SetPresetChoices(preset.choices);
  ShowCurrentPreset();
}

void TQuorvelMainForm::PresetButtonClick() {
  const TPreset* shown = ShownPreset();
  const bool saved = shown != nullptr && !shown->builtIn;
  renamePresetAction->setEnabled(saved);
  deletePresetAction->setEnabled(saved);
  renamePresetAction->setText(saved ? QStringLiteral("&Rename \"") + NameOf(*shown) + QStringLiteral("\"…")
                                    : QStringLiteral("&Rename…"));
  deletePresetAction->setText(saved ? QStringLiteral("&Delete \"") + NameOf(*shown) + QStringLiteral("\"…")
                                    : QStringLiteral("&Delete…"));
  builtInPresetNote->setVisible(shown != nullptr && shown->builtIn);
  presetMenu->popup(presetButton->mapToGlobal(QPoint(0, presetButton->height())));
}

namespace {

// Why name cannot be a preset the user saves, in words for the error box,
// or empty; a saved preset of that name is no reason.
QString NameRefusal(const TPresetList& list, const QString& name) {
  const std::string text = name.toStdString();
  if (const std::string problem = PresetNameProblem(text); !problem.empty()) {
    return QStringLiteral("A preset cannot be named \"") + name + QStringLiteral("\": ") +
           QString::fromStdString(problem);
  }
  if (const TPreset* other = FindPreset(list, text); other != nullptr && other->builtIn) {
    return QStringLiteral("\"") + NameOf(*other) +
           QStringLiteral("\" is a built-in preset, which keeps its name: choose another");
  }
  return {};
}

// Whether a saved preset other than keep (or a skipped one) has name.
bool TakenName(const TPresetList& list, const QString& name, const QString& keep) {
  const std::string text = name.toStdString();
  if (!keep.isEmpty() && SamePresetName(text, keep.toStdString())) return false;
  if (FindPreset(list, text) != nullptr) return true;
  for (const TSkippedPreset& skipped : list.skipped) {
    if (SamePresetName(skipped.name, text)) return true;
  }
  return false;
}

}  // namespace

bool TQuorvelMainForm::MayNamePreset(const QString& name, const QString& keep) {
  if (const QString refusal = NameRefusal(presets_, name); !refusal.isEmpty()) {
    ErrorBox(this, refusal);
    return false;
  }
  return !TakenName(presets_, name, keep) ||
         ConfirmationBox(this, QStringLiteral("A preset \"") + name + QStringLiteral("\" is saved already. Replace it?"));
}

void TQuorvelMainForm::SaveAsPresetClick() {
  const TPreset* shown = ShownPreset();
  const std::optional<QString> given =
      TextBox(this, QStringLiteral("Save as preset"), QStringLiteral("Name of the preset:"),
              shown != nullptr && !shown->builtIn ? NameOf(*shown) : QString());
  if (!given) return;
  const QString name = given->trimmed();
  if (!MayNamePreset(name, {})) return;
  chosenPreset_ = name;
  ChangePresets([&] { presetStore->Save(name, PresetChoices()); });
}

void TQuorvelMainForm::RenamePresetClick() {
  const TPreset* shown = ShownPreset();
  if (shown == nullptr || shown->builtIn) return;
  const TPreset preset = *shown;
  const std::optional<QString> given =
      TextBox(this, QStringLiteral("Rename the preset"), QStringLiteral("New name of \"") + NameOf(preset) +
                                                             QStringLiteral("\":"),
              NameOf(preset));
  if (!given) return;
  const QString name = given->trimmed();
  if (name == NameOf(preset) || !MayNamePreset(name, NameOf(preset))) return;
  chosenPreset_ = name;
  ChangePresets([&] {
    // Written under the new name first, so that a failure leaves the old
    // one; a name that differs only in case replaces it there.
    presetStore->Save(name, preset.choices);
    if (!SamePresetName(name.toStdString(), preset.name)) presetStore->Remove(NameOf(preset));
  });
}

void TQuorvelMainForm::DeletePresetClick() {
  const TPreset* shown = ShownPreset();
  if (shown == nullptr || shown->builtIn) return;
  const QString name = NameOf(*shown);
  if (!ConfirmationBox(this, QStringLiteral("Delete the preset \"") + name + QStringLiteral("\"?"))) return;
  ChangePresets([&] { presetStore->Remove(name); });
}

void TQuorvelMainForm::ChangePresets(const std::function<void()>& change) {
  try {
    change();
  } catch (const std::exception& failure) {
    ErrorBox(this, QString::fromUtf8(failure.what()));
  }
  ShowPresets();
}

void TQuorvelMainForm::WarnOfSkippedPresets() {
  if (presetsWarned_ || presets_.skipped.empty()) return;
  presetsWarned_ = true;
  QString text;
  for (const TSkippedPreset& skipped : presets_.skipped) {
    QString warning = QString::fromStdString(skipped.Warning());
    warning[0] = warning[0].toUpper();
    text += (text.isEmpty() ? QString() : QStringLiteral(".\n")) + warning;
  }
  ErrorBox(this, text + QStringLiteral(". Saving a preset of its name replaces it."));
}

}  // namespace quorvel::ui
