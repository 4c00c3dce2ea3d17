#pragma once
// The Options dialog: the choices of a run that the main window's layout
// has no room for, one control each; on a small screen they scroll above
// OK and Cancel.

#include <QDialog>
#include <QMetaProperty>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "ui/run_choices.h"
#include "ui/screen_fit.h"

namespace quorvel::ui {

class TOptionsDialog : public TFittingDialog {
  Q_OBJECT

 public:
  // Shows the values of choices. OK (Enter) writes every control's value
  // back to choices; Cancel, Esc and the close box leave them as they were.
  // With no format ticked, or a name pattern that is none, OK is disabled,
  // and accept() writes nothing and keeps the dialog open.
  // choices must outlive the dialog.
  explicit TOptionsDialog(TRunChoices& choices, QWidget* parent = nullptr);

  void accept() override;

 private:
  // Whether any control holds a value that cannot be chosen.
  bool Refused() const;
  // OK enabled unless Refused.
  void FollowRefusals();

  TRunChoices& choices_;
  QPushButton* ok_;
  // Why each control that can refuse refuses its value now (empty: it
  // does not).
  std::vector<std::function<QString()>> refusals_;
  // Each choice's property and the control that shows it: a check box for
  // a yes-or-no choice, a list for a choice among names, a group of check
  // boxes for several names, a field for a folder.
  std::vector<std::pair<QMetaProperty, QWidget*>> controls_;
};

}  // namespace quorvel::ui
