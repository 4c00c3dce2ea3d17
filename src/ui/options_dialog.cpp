#include "ui/options_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls.h"

namespace quorvel::ui {
namespace {

// The dialog's choices, in the order shown: each a bool property of
// TRunChoices and its check box. A new choice is a property there, its
// entry in the main window's stored-property table, and a row here.
struct TChoiceRow {
  const char* property;
  const char* objectName;  // of the check box
  const char* text;        // with its keyboard mnemonic
  const char* explanation;
};
const TChoiceRow kChoiceRows[] = {
    {"KeepTree", "KeepTreeBox", "&Keep the sub-folders",
     "Each picture goes under its sub-folder's path in downsampeled (a/b/x.jpg becomes "
     "downsampeled/a/b/x.jpg), so that pictures of the same name do not replace each other."},
};

}  // namespace

TOptionsDialog::TOptionsDialog(TRunChoices& choices, QWidget* parent) : QDialog(parent), choices_(choices) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("Options"));
  const double scale = LayoutScale();
  setFont(FormFont(Scaled(13, scale)));
  auto* layout = new QVBoxLayout(this);
  const QMetaObject* meta = choices.metaObject();
  for (const TChoiceRow& row : kChoiceRows) {
    const QMetaProperty property = meta->property(meta->indexOfProperty(row.property));
    auto* box = new QCheckBox(QString::fromUtf8(row.text), this);
    box->setObjectName(QString::fromLatin1(row.objectName));
    box->setChecked(property.read(&choices).toBool());
    const QString explanation = QString::fromUtf8(row.explanation);
    box->setAccessibleDescription(explanation);
    auto* note = new QLabel(explanation, this);
    note->setWordWrap(true);
    note->setIndent(Scaled(20, scale));
    layout->addWidget(box);
    layout->addWidget(note);
    controls_.emplace_back(property, box);
  }
  layout->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("OptionsButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(Scaled(420, scale));
}

void TOptionsDialog::accept() {
  for (const auto& [property, box] : controls_) property.write(&choices_, box->isChecked());
  QDialog::accept();
}

}  // namespace quorvel::ui
