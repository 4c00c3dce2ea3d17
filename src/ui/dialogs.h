#pragma once
// The message boxes the user meets (the confirmation box and the error
// box) and the one line of text asked for (a preset's name). Every box goes
// through here so that tests can answer it in advance.

#include <QMessageBox>

#include <functional>
#include <optional>

namespace quorvel::ui {

// The error box's text: message with "." appended when its last character
// sorts after "." ("Stream-Lesefehler" gains one, "...?" does not).
QString ErrorBoxText(const QString& message);

// Caption "Bestätigung", question icon, "&Ja" (default, Enter) and "&Nein"
// (Esc); in English "Confirm", "&Yes" and "&No" (UseLanguage). True only
// when Yes was chosen; the close box counts as No.
bool ConfirmationBox(QWidget* parent, const QString& question);
// The same box with a check box below the question (checkBoxText, with its
// mnemonic), ticked at first, so that Enter takes what it offers. True only
// when Yes was chosen; checked then tells whether the box was ticked.
bool ConfirmationBox(QWidget* parent, const QString& question, const QString& checkBoxText, bool& checked);

// Caption: the application name ("Quorvel"), stop icon, OK button.
void ErrorBox(QWidget* parent, const QString& message);

// A line of text asked for in a small dialog: caption, the label above the
// field and the text it holds at first, all of it selected. The text given
// (OK, Enter), or nothing (Cancel, Esc, the close box).
std::optional<QString> TextBox(QWidget* parent, const QString& caption, const QString& label, const QString& text);

// For tests: while set, a box is handed, fully built, to the answerer instead
// of being shown; the answerer returns the button it chooses (nullptr: the
// box was closed by its close box). An empty function shows boxes again.
using TBoxAnswerer = std::function<QAbstractButton*(QMessageBox& box)>;
void SetBoxAnswerer(TBoxAnswerer answerer);
// For tests: while set, TextBox asks the answerer instead of showing a
// dialog.
using TTextAnswerer =
    std::function<std::optional<QString>(const QString& caption, const QString& label, const QString& text)>;
void SetTextAnswerer(TTextAnswerer answerer);

}  // namespace quorvel::ui
