#include "core/pdf/pdf_write.h"

#include "core/pdf/internal/qpdf_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/pdf/internal/qpdf_input.h"

namespace zerlino {

namespace {

// The end of qpdf's output: a buffer over the pending file's descriptor whose
// every write() is checked. The first failure is kept and the rest of the
// output dropped; it never throws, as qpdf also finishes its pipelines from
// destructors.
class CheckedFilePipeline : public Pipeline {
public:
    explicit CheckedFilePipeline(NewFile& file) : Pipeline("checked file", nullptr), file_(file) {
        buffer_.reserve(kBuffer);
    }

    void write(unsigned char const* data, size_t len) override {
        if (error_) return;
        if (buffer_.size() + len > kBuffer) flush();
        if (len >= kBuffer) {
            put(std::string_view(reinterpret_cast<const char*>(data), len));
            return;
        }
        buffer_.insert(buffer_.end(), data, data + len);
    }
    void finish() override { flush(); }

    const std::optional<Error>& error() const { return error_; }

private:
    // Scanned pages are large streams; a big buffer keeps write calls few.
    static constexpr size_t kBuffer = 1 << 20;

    void flush() {
        if (buffer_.empty()) return;
        put(std::string_view(buffer_.data(), buffer_.size()));
        buffer_.clear();
    }
    void put(std::string_view bytes) {
        if (error_) return;
        if (auto written = file_.write(bytes); !written) error_ = written.error();
    }

    NewFile& file_;
    std::vector<char> buffer_;
    std::optional<Error> error_;
};

Result<> writeInto(QPDF& pdf, NewFile& file) {
    CheckedFilePipeline out(file);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&out);
        // Stream data goes out exactly as it came in. Scanned pages are
        // already compressed (JPEG, CCITT, JBIG2, Flate); letting qpdf try to
        // recompress them reads and buffers every image twice and made a
        // 200-page merge about eight times slower.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        // The file's /ID is a digest of its content rather than of the time:
        // the same document written twice (a queued job's second attempt,
        // another machine) is the same bytes.
        writer.setDeterministicID(true);
        writer.write();
        out.finish();
    } catch (const std::exception& e) {
        if (out.error()) return std::unexpected(*out.error());
        return fail(e.what());
    }
    if (out.error()) return std::unexpected(*out.error());
    return file.finish();
}

// Errors about the resolved target of a link name the link, as the user gave it.
Error wrapTarget(Error e, const std::string& target, const std::string& given) {
    if (target == given) return e;
    if (auto at = e.text.find(target); at != std::string::npos) e.text.replace(at, target.size(), given);
    return e;
}

unsigned permissionsOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return NewFile::defaultPermissions();
}

}  // namespace

Result<NewFile> writePdfPending(QPDF& pdf, const std::string& target) {
    auto file = NewFile::create(target, NewFile::defaultPermissions());
    if (!file) return std::unexpected(file.error());
    ZR_TRY_VOID(writeInto(pdf, *file));
    return std::move(*file);
}

Result<> writePdfReplacing(QPDF& pdf, const std::string& path, int64_t expectedPages) {
    const std::string target = inPlaceTarget(path).string();
    auto file = NewFile::create(target, permissionsOf(target));
    if (!file) return std::unexpected(wrapTarget(file.error(), target, path));
    if (auto written = writeInto(pdf, *file); !written) return std::unexpected(wrapTarget(written.error(), target, path));
    if (expectedPages >= 0) {
        // Only a file that reads back whole takes the original's place.
        auto pages = rereadPageCount(file->temporaryPath().string());
        if (!pages) return fail(ErrorKind::Internal, "fehler beim Schreiben von " + path +
                                                         ": die neue Datei ist nicht lesbar (" + pages.error().text + ")");
        if (*pages != expectedPages)
            return fail(ErrorKind::Internal, "fehler beim Schreiben von " + path + ": die neue Datei hat " +
                                                 std::to_string(*pages) + " statt " + std::to_string(expectedPages) +
                                                 " Seiten");
    }
    if (auto placed = file->placeReplacing(); !placed) return std::unexpected(wrapTarget(placed.error(), target, path));
    return {};
}

Result<> writeNewPdf(QPDF& pdf, const std::string& path, ExistingFile existing) {
    auto file = writePdfPending(pdf, path);
    if (!file) return std::unexpected(file.error());
    if (existing == ExistingFile::Replace) return file->placeReplacing();
    bool placed = ZR_TRY(file->placeIfFree(path));
    if (!placed) return fail("fehler beim Schreiben von " + path + ": Datei existiert bereits");
    return {};
}

Result<> openPdf(QPDF& pdf, const std::string& path) {
    try {
        openQpdf(pdf, path);
        return {};
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

Result<int64_t> rereadPageCount(const std::string& path) {
    QPDF pdf;
    ZR_TRY_VOID(openPdf(pdf, path));
    try {
        return static_cast<int64_t>(pdf.getAllPages().size());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace zerlino
