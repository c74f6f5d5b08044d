/*
 * Compiles a pattern with RE2 and, when it fails, turns RE2's error code into a German description
 * with the offending fragment appended. Compiling is the whole check; the compiled expression is
 * dropped.
 */
#include "core/config/regex_check.h"

#include <re2/re2.h>

namespace zerlino {

namespace {

// Codes without a text of their own, such as ErrorInternal, fall to the general text.
const char* describe(RE2::ErrorCode code) {
    switch (code) {
        case RE2::ErrorBadEscape: return "ungültige Escape-Sequenz";
        case RE2::ErrorBadCharClass: return "ungültige Zeichenklasse";
        case RE2::ErrorBadCharRange: return "ungültiger Zeichenbereich in eckigen Klammern";
        case RE2::ErrorMissingBracket: return "fehlende schließende eckige Klammer ']'";
        case RE2::ErrorMissingParen: return "fehlende schließende Klammer ')'";
        case RE2::ErrorUnexpectedParen: return "schließende Klammer ')' ohne öffnende";
        case RE2::ErrorTrailingBackslash: return "Backslash '\\' am Ende des Musters";
        case RE2::ErrorRepeatArgument: return "Wiederholungszeichen (*, + oder ?) ohne etwas davor";
        case RE2::ErrorRepeatSize: return "ungültige Anzahl in geschweiften Klammern {n,m}";
        case RE2::ErrorRepeatOp: return "doppeltes Wiederholungszeichen";
        case RE2::ErrorBadPerlOp: return "ungültige Gruppe mit (?";
        case RE2::ErrorBadUTF8: return "ungültige Zeichenkodierung (kein UTF-8)";
        case RE2::ErrorBadNamedCapture: return "ungültiger Name einer Gruppe";
        case RE2::ErrorPatternTooLarge: return "Muster ist zu groß";
        default: return "Muster kann nicht gelesen werden";
    }
}

}  // namespace

std::optional<std::string> regexProblem(const std::string& pattern) {
    RE2::Options options;
    // RE2's own logging of the failure is turned off, since the problem is returned to the caller
    // instead.
    options.set_log_errors(false);
    RE2 re(pattern, options);
    if (re.ok()) return std::nullopt;
    std::string text = std::string("Ungültiger regulärer Ausdruck: ") + describe(re.error_code());
    // error_arg is the part of the pattern RE2 points at; it is added only when non-empty.
    if (!re.error_arg().empty()) text += " bei: " + re.error_arg();
    return text;
}

}  // namespace zerlino
