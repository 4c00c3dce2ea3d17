#pragma once
// The language of the platform's texts in both halves of the program: the
// window's, through Qt's translator, and the conversion core's catalogue.

#include "core/messages.h"

namespace quorvel::ui {

// From now on the platform's texts are in language: the confirmation box,
// the settings store's messages and the core's messages. The application
// calls it once with the user's language (MessageLanguage); tests call it
// to see both.
void UseLanguage(TLanguage language);

}  // namespace quorvel::ui
