#pragma once
// Checks a regular expression of the settings (smart renaming's own pattern)
// before it is saved, so a typing error is named where it is made instead of
// failing every later run.

#include <optional>
#include <string>

namespace zerlino {

// Nothing for a pattern RE2 accepts; otherwise what is wrong with it, in
// German ("Ungültiger regulärer Ausdruck: fehlende schließende Klammer ')' bei: (abc").
std::optional<std::string> regexProblem(const std::string& pattern);

}  // namespace zerlino
