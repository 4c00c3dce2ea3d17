#pragma once
// A main window with its progress window and a settings store under a
// temporary folder; message boxes are recorded and answered in advance.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ui/dialogs.h"
#include "ui/main_form.h"
#include "ui/progress_form.h"

namespace quorvel::ui {

struct TShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QStringList buttons;
  QString defaultButton;
  QString escapeButton;
  QString checkBox;  // its text; empty: the box has none
  bool checked = false;  // as the box was shown
};

class MainFormFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    OpenSettings();
    SetBoxAnswerer([this](QMessageBox& box) -> QAbstractButton* {
      TShownBox shown{box.windowTitle(), box.text(), box.icon(), {}, {}, {}, {}, false};
      for (QAbstractButton* button : box.buttons()) shown.buttons << button->text();
      if (box.defaultButton() != nullptr) shown.defaultButton = box.defaultButton()->text();
      if (box.escapeButton() != nullptr) shown.escapeButton = box.escapeButton()->text();
      if (box.checkBox() != nullptr) {
        shown.checkBox = box.checkBox()->text();
        shown.checked = box.checkBox()->isChecked();
        if (tick_) box.checkBox()->setChecked(*tick_);
      }
      boxes_.push_back(shown);
      const QString answer = answers_.empty() ? QString() : answers_.front();
      if (!answers_.empty()) answers_.pop_front();
      for (QAbstractButton* button : box.buttons()) {
        if (button->text() == answer) return button;
      }
      return nullptr;  // the close box
    });
    SetTextAnswerer([this](const QString& caption, const QString& label, const QString& text) {
      texts_.push_back({caption, label, text});
      std::optional<QString> answer;  // none left: Cancel
      if (!textAnswers_.empty()) {
        answer = textAnswers_.front();
        textAnswers_.pop_front();
      }
      return answer;
    });
  }
  void TearDown() override {
    form_.reset();
    SetBoxAnswerer({});
    SetTextAnswerer({});
  }

  QString SettingsPath() const { return temp_.filePath(QStringLiteral("config/Software/quorvel.ini")); }
  void OpenSettings() { settings_ = std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat); }
  // A fresh settings object reads what is on disk now.
  QSettings Stored() const { return QSettings(SettingsPath(), QSettings::IniFormat); }

  TQuorvelMainForm& Start() {
    form_ = std::make_unique<TQuorvelMainForm>(progress_, *settings_);
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }
  // Closing saves the settings, as the close box does.
  void Stop() {
    form_->close();
    form_.reset();
  }
  TQuorvelMainForm& Restart() {
    Stop();
    OpenSettings();
    return Start();
  }
  // Presses Convert, answers the question with answer and waits, with the
  // event loop running, until the run has ended (false: it did not within
  // a minute).
  [[nodiscard]] bool ConvertToTheEnd(TQuorvelMainForm& form, const QString& answer = QStringLiteral("&Ja")) {
    answers_.push_back(answer);
    QTest::mouseClick(form.convertButton, Qt::LeftButton);
    return QTest::qWaitFor([&form] { return !form.Running(); }, 60000);
  }

  QTemporaryDir temp_;
  std::unique_ptr<QSettings> settings_;
  TProgressForm progress_;
  std::unique_ptr<TQuorvelMainForm> form_;
  std::deque<QString> answers_;
  // What a box's check box is set to before its answer; nothing: left as shown.
  std::optional<bool> tick_;
  std::vector<TShownBox> boxes_;
  // The answers to the next lines of text asked for (nothing: Cancel), and
  // what was asked: caption, label and the text offered.
  std::deque<std::optional<QString>> textAnswers_;
  std::vector<std::array<QString, 3>> texts_;
};

}  // namespace quorvel::ui

// Readable QString values in failure messages, compared or streamed.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline std::ostream& operator<<(std::ostream& out, const QString& text) { return out << text.toStdString(); }
