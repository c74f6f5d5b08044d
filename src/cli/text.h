#pragma once
// The language of the command line's own texts (help, usage errors, table
// headings): German when the locale asks for it, English otherwise. The
// program's log lines and error texts are German either way.

#include <string>
#include <string_view>

namespace zerlino::cli {

// True when LC_ALL, else LC_MESSAGES, else LANG (the first one set and not
// empty) begins with "de".
bool germanFromEnvironment();

void setGerman(bool german);
bool german();

// The English or the German text.
std::string tr(std::string_view english, std::string_view german);

}  // namespace zerlino::cli
