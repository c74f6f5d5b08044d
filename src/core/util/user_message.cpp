#include "core/util/user_message.h"

#include "core/util/cancel.h"

namespace zerlino {

namespace {

std::string englishHeadline(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Encrypted: return "The PDF file is protected by a password";
        case ErrorKind::NotPdf: return "The file is not a PDF file";
        case ErrorKind::Damaged: return "The PDF file is damaged and cannot be read";
        case ErrorKind::NotFound: return "The file or folder does not exist";
        case ErrorKind::DiskFull: return "No space left on the device";
        case ErrorKind::Access: return "No permission to read or write";
        case ErrorKind::Cancelled: return "Cancelled";
        case ErrorKind::InvalidInput: return "The input cannot be used";
        case ErrorKind::Internal: break;
    }
    return "The operation failed";
}

}  // namespace

std::string userHeadline(ErrorKind kind, Language language) {
    if (language == Language::English) return englishHeadline(kind);
    switch (kind) {
        case ErrorKind::Encrypted: return "Die PDF-Datei ist mit einem Kennwort geschützt";
        case ErrorKind::NotPdf: return "Die Datei ist keine PDF-Datei";
        case ErrorKind::Damaged: return "Die PDF-Datei ist beschädigt und kann nicht gelesen werden";
        case ErrorKind::NotFound: return "Die Datei oder der Ordner ist nicht vorhanden";
        case ErrorKind::DiskFull: return "Kein Speicherplatz mehr frei";
        case ErrorKind::Access: return "Keine Berechtigung zum Lesen oder Schreiben";
        case ErrorKind::Cancelled: return kCancelledText;
        case ErrorKind::InvalidInput:
        case ErrorKind::Internal: break;
    }
    return {};
}

std::string userMessage(const Error& error) {
    if (error.is(ErrorKind::Cancelled)) return kCancelledText;
    std::string headline = userHeadline(error.kind);
    if (headline.empty()) return error.text;
    if (error.text.empty()) return headline;
    // A text that was worded for the user already (it starts with the headline) stays as it is.
    if (error.text.starts_with(headline)) return error.text;
    return headline + "\nDetails: " + error.text;
}

std::string userMessageLine(const Error& error, Language language) {
    if (error.is(ErrorKind::Cancelled)) return userHeadline(ErrorKind::Cancelled, language);
    std::string headline = userHeadline(error.kind, language);
    if (headline.empty()) return error.text;
    if (error.text.empty() || error.text == headline) return headline;
    return headline + " (" + error.text + ")";
}

std::string kindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Internal: return "internal";
        case ErrorKind::NotFound: return "not-found";
        case ErrorKind::Access: return "access";
        case ErrorKind::InvalidInput: return "invalid-input";
        case ErrorKind::NotPdf: return "not-pdf";
        case ErrorKind::Damaged: return "damaged";
        case ErrorKind::Encrypted: return "encrypted";
        case ErrorKind::DiskFull: return "disk-full";
        case ErrorKind::Cancelled: return "cancelled";
    }
    return "internal";
}

}  // namespace zerlino
