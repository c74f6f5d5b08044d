#pragma once
// The language of the command line's own texts (help, usage errors, table
// headings, error lines and run summaries): German when the locale asks for
// it, English otherwise. The program's log lines are German either way, and
// an error's own text stays German as the detail of an English line.

#include <string>
#include <string_view>

#include "core/util/user_message.h"

namespace zerlino::cli {

// True when LC_ALL, else LC_MESSAGES, else LANG (the first one set and not
// empty) begins with "de".
bool germanFromEnvironment();

void setGerman(bool german);
bool german();

// The English or the German text.
std::string tr(std::string_view english, std::string_view german);

// The language of the sentences the engine makes (run summaries, error headlines).
Language language();


}  // namespace zerlino::cli
