#pragma once
// What a user is told about an error: a German sentence chosen by the
// error's kind, with the technical text kept as a detail line. The kind
// decides, never the wording of the text, so library messages in English
// ("invalid password", "unable to find trailer dictionary") reach the user
// only as the detail.

#include <string>

#include "core/util/error.h"

namespace zerlino {

// The language of the sentences. The program speaks German; the command
// line speaks English where the user's locale asks for it, and then keeps
// the German text of the error as its detail.
enum class Language { German, English };

// The sentence for a kind. In German it is empty for kinds without one of
// their own (Internal, InvalidInput): their text is shown as it is. In
// English every kind has one, as the text itself is German.
std::string userHeadline(ErrorKind kind, Language language = Language::German);

// "<headline>\nDetails: <technical text>" when the kind has a sentence of its
// own, else the text itself (also when the text begins with the headline
// already). Cancelled gives "Abgebrochen" alone.
std::string userMessage(const Error& error);

// The same on one line, for log lines and summaries: "<headline> (<text>)".
std::string userMessageLine(const Error& error, Language language = Language::German);

// A name for the kind in machine-read reports ("disk-full", "encrypted", ...).
std::string kindName(ErrorKind kind);

}  // namespace zerlino
