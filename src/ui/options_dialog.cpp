#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "convert/name_pattern.h"
#include "convert/picture_formats.h"
#include "imageio/jpeg_coding.h"
#include "ui/controls.h"

namespace quorvel::ui {
namespace {

// The property of a check box in a group that holds its value's name.
constexpr char kValueName[] = "quorvelValueName";
// Check boxes per line of a group: seven formats fit in two lines of the
// dialog's width.
constexpr int kGroupColumns = 4;

// One value a choice among names can take: the name stored and used by the
// run (and shown by a list), the text of its check box in a group, and
// what it means for the user.
struct TChoiceValue {
  QString name;
  QString title;
  QString explanation;
};
using TChoiceValues = std::vector<TChoiceValue> (*)();

std::vector<TChoiceValue> MetadataPolicies() {
  std::vector<TChoiceValue> values;
  for (const TMetadataPolicyName& policy : kMetadataPolicies) {
    // The texts are broken for --help; the dialog wraps them itself.
    const std::string_view keeps = policy.keeps;
    values.push_back({QString::fromLatin1(policy.name), QString::fromLatin1(policy.name),
                      QString::fromUtf8(keeps.data(), static_cast<qsizetype>(keeps.size()))
                          .replace(QLatin1Char('\n'), QLatin1Char(' '))});
  }
  return values;
}

// The formats this build reads, by title; the format table decides which.
std::vector<TChoiceValue> FormatsRead() {
  std::vector<TChoiceValue> values;
  for (const TPictureFormat& format : PictureFormats()) {
    if (!IsRead(format)) continue;
    values.push_back({QString::fromLatin1(format.name),
                      QString::fromUtf8(format.title.data(), static_cast<qsizetype>(format.title.size())), {}});
  }
  return values;
}

// The dialog's choices, in the order shown: each a property of TRunChoices
// and its control, a check box for a bool property, a list of names for a
// text property with values, a check box per value for a text property
// holding several of them, a number box for an int property (with a
// largest value), or a field for a text property (with the reason a text
// is refused). A check box may carry a folder field below it (a text
// property), usable while the box is checked, untick another check box
// when it is ticked, and disable another choice while ticked. A new choice
// is a property there, its entry in the main window's stored-property
// table, and a row here.
struct TChoiceRow {
  const char* property;
  const char* objectName;  // of the control
  const char* text;        // with its keyboard mnemonic
  const char* explanation;
  TChoiceValues values = nullptr;  // nullptr: a check box
  // values: a check box each, in a group; the names ticked joined by commas,
  // at least one of them.
  bool several = false;
  const char* folderProperty = nullptr;
  const char* folderObjectName = nullptr;  // of the field; its Browse button adds "Browse"
  // A number from 0 to largest, in unit; 0 is shown as zero ("off").
  int largest = 0;
  const char* unit = nullptr;
  const char* zero = nullptr;
  // A field: why a text cannot be the choice (empty: it can). OK is
  // disabled while it cannot, and the note says why.
  QString (*problem)(const QString& text) = nullptr;
  const char* excludes = nullptr;  // the property of a check box ticked off by this one, and the other way
  const char* disables = nullptr;  // the property of a choice not used while this one is ticked
};

std::vector<TChoiceValue> Subsamplings() {
  std::vector<TChoiceValue> values;
  for (const TChromaSubsamplingName& each : kChromaSubsamplings) {
    values.push_back({QString::fromLatin1(each.name.data(), static_cast<qsizetype>(each.name.size())),
                      QString::fromLatin1(each.name.data(), static_cast<qsizetype>(each.name.size())),
                      QString::fromLatin1(each.help.data(), static_cast<qsizetype>(each.help.size()))});
  }
  return values;
}

// text with no line broken inside a name, a path or a pattern
// ("{name}_small.jpg", "a/b/x.jpg", "YYYY-MM-DD", "4:2:0"): a word joiner
// on each side of the characters a line may otherwise break at there.
QString Unbroken(const QString& text) {
  const QString breaks = QStringLiteral("{}_/-:");
  const auto inside = [&](qsizetype at) {
    return at > 0 && at + 1 < text.size() && breaks.contains(text[at]) && !text[at - 1].isSpace() &&
           !text[at + 1].isSpace();
  };
  QString unbroken;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (inside(i) || inside(i - 1)) unbroken += QChar(0x2060);
    unbroken += text[i];
  }
  return unbroken;
}

QString NamePatternProblem(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  const std::string problem = TNamePattern::Problem(text.trimmed().toStdString());
  return problem.empty() ? QString() : QStringLiteral("This pattern ") + QString::fromStdString(problem) + '.';
}
// The rows from this one on are shown in a second column: where the
// outputs go, how they are named and coded.
constexpr char kSecondColumnFrom[] = "KeepTree";
const TChoiceRow kChoiceRows[] = {
    {"Formats", "FormatsBox", "Formats &to convert",
     "Pictures of the formats not ticked are left as they are, and not counted.", FormatsRead, true},
    {"Metadata", "MetadataBox", "&Metadata kept:",
     "What each picture's Exif, XMP and IPTC data leave in its output. The colour profile is always kept.",
     MetadataPolicies},
    {"KeepDates", "KeepDatesBox", "Keep the files' &dates",
     "Each output gets its picture file's modification time, so that what sorts by date sorts the pictures "
     "as they were taken."},
    {"FitInsideBox", "FitInsideBoxBox", "&Fit inside the box (keep the aspect ratio)",
     "With a width and a height both set, each picture keeps its aspect ratio and gets the largest size inside "
     "that box; one already inside keeps its size. Off, it gets exactly that width and height."},
    {"LongEdge", "LongEdgeBox", "&Long edge at most:",
     "The longer side of each picture becomes this many pixels, its aspect ratio kept, unless it is shorter "
     "already; the main window's relative size, width and height do not apply then.",
     nullptr, false, nullptr, nullptr, 100000, " px", "off"},
    {"MaxFileKilobytes", "MaxFileKilobytesBox", "File si&ze at most:",
     "Each picture is written at the highest quality, up to the main window's, whose file is no larger (a KB is "
     "1000 bytes); one that is larger even at quality 1 is written at quality 1 and listed in the report.",
     nullptr, false, nullptr, nullptr, 1000000, " KB", "no limit"},
    {"FailOnDamage", "FailOnDamageBox", "Dama&ged files fail",
     "A picture whose file is damaged (cut short, spoilt) fails instead of being converted with its gaps in gray "
     "and listed apart in the report."},
    {"KeepTree", "KeepTreeBox", "&Keep the sub-folders",
     "Each picture goes under its sub-folder's path in downsampeled (a/b/x.jpg becomes "
     "downsampeled/a/b/x.jpg), so that pictures of the same name do not replace each other."},
    {"IntoOtherFolder", "IntoOtherFolderBox", "Write into &another folder",
     "The pictures go into this folder, made as needed, instead of downsampeled in the folder converted. A "
     "folder where outputs could replace their pictures is refused before anything is written.",
     nullptr, false, "OtherFolder", "OtherFolderField", 0, nullptr, nullptr, nullptr, "Beside"},
    {"Beside", "BesideBox", "Write b&eside the pictures",
     "Each picture goes next to its file, named by the pattern below (such as {name}_small.jpg): with their own "
     "names the outputs would replace the pictures, so a run where any output would take the name of a file "
     "there is refused before anything is written.",
     nullptr, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr, "IntoOtherFolder", "KeepTree"},
    {"NamePattern", "NamePatternField", "&Name the pictures:",
     "Empty: each keeps its name (another format than JPEG and bitmap gets .jpg). A pattern is the whole name: "
     "{name} (the picture's name without its extension), {ext} (its extension), {width} and {height} (the new "
     "size), {date} (when it was taken, else the file's day, as YYYY-MM-DD), {n} (its number); a / makes a "
     "folder: {name}_small.jpg, {date}/{n}.jpg.",
     nullptr, false, nullptr, nullptr, 0, nullptr, nullptr, NamePatternProblem},
    {"OptimizeHuffman", "OptimizeHuffmanBox", "&Optimize the Huffman tables",
     "Tables made for each picture: smaller files with the same pixels, still baseline JPEG."},
    {"Progressive", "ProgressiveBox", "&Progressive JPEG",
     "Files that show coarse first and sharpen as they load, usually a little smaller."},
    {"Subsampling", "SubsamplingBox", "C&olour sampling:",
     "How finely colour is kept beside brightness; 4:4:4 keeps the colours of fine detail in larger files.",
     Subsamplings},
};

QWidget* MakeCheckBox(const TChoiceRow& row, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(row.text), parent);
  box->setChecked(checked);
  return box;
}

// The names of the values ticked in a group MakeGroup made, joined by
// commas in the group's order.
QString TickedNames(const QGroupBox& group) {
  QStringList names;
  for (const QCheckBox* box : group.findChildren<QCheckBox*>()) {
    if (box->isChecked()) names << box->property(kValueName).toString();
  }
  return names.join(QLatin1Char(','));
}

// A group of check boxes, one per value of row, those current names ticked.
// With none ticked the note says why it is refused: a run of no format
// converts nothing.
QGroupBox* MakeGroup(const TChoiceRow& row, const QString& current, QLabel& note, int indent) {
  auto* group = new QGroupBox(QString::fromUtf8(row.text), note.parentWidget());
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(indent, grid->contentsMargins().top(), 0, 0);
  const QStringList ticked = current.split(QLatin1Char(','));
  int count = 0;
  for (const TChoiceValue& value : row.values()) {
    auto* box = new QCheckBox(value.title, group);
    box->setObjectName(QString::fromLatin1(row.objectName) + QLatin1Char('_') + value.name);
    box->setProperty(kValueName, value.name);
    box->setChecked(ticked.contains(value.name));
    grid->addWidget(box, count / kGroupColumns, count % kGroupColumns);
    ++count;
  }
  const QString fixed = note.text();
  const auto follow = [group, note = &note, fixed] {
    const bool any = !TickedNames(*group).isEmpty();
    note->setText(any ? fixed : fixed + QStringLiteral("\nTick at least one: with none, nothing would be converted."));
    group->setAccessibleDescription(note->text());
  };
  for (QCheckBox* box : group->findChildren<QCheckBox*>()) QObject::connect(box, &QCheckBox::toggled, group, follow);
  follow();
  return group;
}

// control in a line of layout after the row's label, whose mnemonic goes
// to it; returns the label.
QLabel* AddBesideLabel(const TChoiceRow& row, QWidget& control, QVBoxLayout& layout) {
  auto* label = new QLabel(QString::fromUtf8(row.text), layout.parentWidget());
  label->setBuddy(&control);
  auto* line = new QHBoxLayout;
  line->addWidget(label);
  line->addWidget(&control);
  line->addStretch();
  layout.addLayout(line);
  return label;
}

// A list of the row's values beside its label; the note below the list
// says what the chosen value means.
QWidget* MakeList(const TChoiceRow& row, const QString& current, QVBoxLayout& layout, QLabel& note) {
  auto* list = new QComboBox(layout.parentWidget());
  for (const TChoiceValue& value : row.values()) {
    list->addItem(value.name, value.explanation);
    list->setItemData(list->count() - 1, value.explanation, Qt::ToolTipRole);
  }
  const QString fixed = note.text();
  const auto explain = [list, note = &note, fixed] {
    note->setText(fixed + QLatin1Char('\n') +
                  Unbroken(list->currentText() + QStringLiteral(": ") + list->currentData().toString() +
                           QLatin1Char('.')));
    list->setAccessibleDescription(note->text());
  };
  QObject::connect(list, &QComboBox::currentIndexChanged, &note, explain);
  list->setCurrentIndex(std::max(0, list->findText(current)));
  explain();
  AddBesideLabel(row, *list, layout);
  return list;
}

// A number box beside the row's label.
QWidget* MakeNumberBox(const TChoiceRow& row, int current, QVBoxLayout& layout) {
  auto* box = new QSpinBox(layout.parentWidget());
  box->setRange(0, row.largest);
  box->setSuffix(QString::fromLatin1(row.unit));
  box->setSpecialValueText(QString::fromLatin1(row.zero));
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setValue(current);
  NameNumberBox(*box, AddBesideLabel(row, *box, layout)->text().remove(QLatin1Char('&')));
  return box;
}

// A field beside the row's label; the note below says why its text is
// refused, as it is typed.
QLineEdit* MakeTextField(const TChoiceRow& row, const QString& current, QVBoxLayout& layout, QLabel& note) {
  auto* field = new QLineEdit(current, layout.parentWidget());
  field->setMinimumWidth(Scaled(200, LayoutScale()));
  const QString fixed = note.text();
  const auto explain = [field, note = &note, fixed, problem = row.problem] {
    const QString why = problem(field->text());
    note->setText(why.isEmpty() ? fixed : fixed + QLatin1Char('\n') + why);
    field->setAccessibleDescription(note->text());
  };
  QObject::connect(field, &QLineEdit::textChanged, &note, explain);
  explain();
  QLabel* label = new QLabel(QString::fromUtf8(row.text), layout.parentWidget());
  label->setBuddy(field);
  auto* line = new QHBoxLayout;
  line->addWidget(label);
  line->addWidget(field, 1);
  layout.addLayout(line);
  field->setAccessibleName(label->text().remove(QLatin1Char('&')));
  return field;
}

// The folder field of row below its check box, usable while the box is
// checked; Browse picks an existing folder, starting from the one named.
QLineEdit* MakeFolderField(const TChoiceRow& row, const QString& current, QCheckBox& box, QVBoxLayout& layout,
                           int indent) {
  QWidget* parent = layout.parentWidget();
  auto* field = new QLineEdit(current, parent);
  field->setObjectName(QString::fromLatin1(row.folderObjectName));
  field->setAccessibleName(box.text().remove(QLatin1Char('&')));
  auto* browse = new QPushButton(QStringLiteral("&Browse…"), parent);
  browse->setObjectName(QString::fromLatin1(row.folderObjectName) + QStringLiteral("Browse"));
  QObject::connect(browse, &QPushButton::clicked, field, [field, parent] {
    const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("Write into"), field->text());
    if (!chosen.isEmpty()) field->setText(QDir::toNativeSeparators(chosen));
  });
  const auto follow = [field, browse](bool on) {
    field->setEnabled(on);
    browse->setEnabled(on);
  };
  QObject::connect(&box, &QCheckBox::toggled, field, follow);
  follow(box.isChecked());
  auto* line = new QHBoxLayout;
  line->addSpacing(indent);
  line->addWidget(field, 1);
  line->addWidget(browse);
  layout.addLayout(line);
  return field;
}

}  // namespace

TOptionsDialog::TOptionsDialog(TRunChoices& choices, QWidget* parent) : TFittingDialog(parent), choices_(choices) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("Options"));
  const double scale = LayoutScale();
  setFont(FormFont(Scaled(13, scale)));
  // Two columns where the screen is wide enough, so that the dialog fits a
  // laptop's screen unscrolled; one on a narrow screen, which then scrolls
  // one way only.
  constexpr int kColumnWidth = 400;
  constexpr int kColumnGap = 16;
  const bool twoColumns = ClientRoom(*this).width() >= Scaled(2 * kColumnWidth + kColumnGap + 40, scale);
  auto* columns = new QHBoxLayout;
  ContentLayout().addLayout(columns);
  QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
  columns->addLayout(column[0], 1);
  if (twoColumns) {
    columns->addLayout(column[1], 1);
  } else {
    delete column[1];
    column[1] = column[0];
  }
  columns->setSpacing(Scaled(kColumnGap, scale));
  QVBoxLayout* layout = column[0];
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  const QMetaObject* meta = choices.metaObject();
  // Each row's check box, by its property, for the rows that name another.
  std::vector<std::pair<const TChoiceRow*, QWidget*>> made;
  for (const TChoiceRow& row : kChoiceRows) {
    if (std::string_view(row.property) == kSecondColumnFrom) layout = column[1];
    const QMetaProperty property = meta->property(meta->indexOfProperty(row.property));
    const QVariant current = property.read(&choices);
    auto* note = new QLabel(Unbroken(QString::fromUtf8(row.explanation)), this);
    note->setWordWrap(true);
    note->setIndent(Scaled(20, scale));
    QWidget* control = nullptr;
    if (row.largest > 0) {
      control = MakeNumberBox(row, current.toInt(), *layout);
    } else if (row.problem != nullptr) {
      auto* field = MakeTextField(row, current.toString(), *layout, *note);
      refusals_.push_back([field, problem = row.problem] { return problem(field->text()); });
      connect(field, &QLineEdit::textChanged, this, &TOptionsDialog::FollowRefusals);
      control = field;
    } else if (row.several) {
      auto* group = MakeGroup(row, current.toString(), *note, Scaled(20, scale));
      refusals_.push_back([group] { return TickedNames(*group).isEmpty() ? QStringLiteral("none ticked") : QString(); });
      for (QCheckBox* box : group->findChildren<QCheckBox*>()) {
        connect(box, &QCheckBox::toggled, this, &TOptionsDialog::FollowRefusals);
      }
      layout->addWidget(group);
      control = group;
    } else if (row.values == nullptr) {
      control = MakeCheckBox(row, current.toBool(), this);
      layout->addWidget(control);
      if (row.folderProperty != nullptr) {
        const QMetaProperty folder = meta->property(meta->indexOfProperty(row.folderProperty));
        controls_.emplace_back(folder, MakeFolderField(row, folder.read(&choices).toString(),
                                                       *static_cast<QCheckBox*>(control), *layout,
                                                       Scaled(20, scale)));
      }
    } else {
      control = MakeList(row, current.toString(), *layout, *note);
    }
    control->setObjectName(QString::fromLatin1(row.objectName));
    if (row.values == nullptr && row.problem == nullptr) control->setAccessibleDescription(note->text());
    layout->addWidget(note);
    controls_.emplace_back(property, control);
    made.emplace_back(&row, control);
  }
  const auto controlOf = [&made](const char* property) -> QWidget* {
    for (const auto& [row, control] : made) {
      if (std::string_view(row->property) == property) return control;
    }
    return nullptr;
  };
  for (const auto& [row, control] : made) {
    auto* box = qobject_cast<QCheckBox*>(control);
    if (box == nullptr) continue;
    if (auto* other = qobject_cast<QCheckBox*>(row->excludes != nullptr ? controlOf(row->excludes) : nullptr)) {
      connect(box, &QCheckBox::toggled, other, [other](bool on) {
        if (on) other->setChecked(false);
      });
    }
    if (QWidget* unused = row->disables != nullptr ? controlOf(row->disables) : nullptr) {
      connect(box, &QCheckBox::toggled, unused, [unused](bool on) { unused->setEnabled(!on); });
      unused->setEnabled(!box->isChecked());
    }
  }
  column[0]->addStretch();
  if (twoColumns) column[1]->addStretch();
  buttons->setObjectName(QStringLiteral("OptionsButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  SetButtons(buttons);
  ContentLayout().parentWidget()->setMinimumWidth(
      Scaled(twoColumns ? 2 * kColumnWidth + kColumnGap : kColumnWidth + 20, scale));
  FollowRefusals();
}

bool TOptionsDialog::Refused() const {
  return std::any_of(refusals_.begin(), refusals_.end(), [](const auto& refusal) { return !refusal().isEmpty(); });
}

void TOptionsDialog::FollowRefusals() { ok_->setEnabled(!Refused()); }

void TOptionsDialog::accept() {
  // OK is disabled then, but Enter and callers reach accept() all the same;
  // nothing is written, so that no choice changes half-way.
  if (Refused()) return;
  for (const auto& [property, control] : controls_) {
    if (const auto* group = qobject_cast<QGroupBox*>(control)) {
      property.write(&choices_, TickedNames(*group));
    } else if (const auto* box = qobject_cast<QCheckBox*>(control)) {
      property.write(&choices_, box->isChecked());
    } else if (const auto* list = qobject_cast<QComboBox*>(control)) {
      property.write(&choices_, list->currentText());
    } else if (const auto* number = qobject_cast<QSpinBox*>(control)) {
      property.write(&choices_, number->value());
    } else if (const auto* field = qobject_cast<QLineEdit*>(control)) {
      property.write(&choices_, field->text().trimmed());
    }
  }
  QDialog::accept();
}

}  // namespace quorvel::ui
