/*
 * Feeds PDF files to qpdf through a read-only InputSource that serves reads from a 64 KiB block
 * buffer filled with pread, so seeking, telling and stepping back are only arithmetic on pos_ and
 * cost no system call. openQpdf opens a file through this source. Its constructor refuses anything
 * but a regular file, and failures of open, fstat and pread are thrown as SourceError carrying an
 * ErrorKind derived from errno. pdfLibraryError then turns whatever reading threw (SourceError,
 * qpdf's system errors, QPDFExc) back into an Error of a matching kind.
 */
#include "core/pdf/internal/qpdf_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include "core/util/files.h"

namespace zerlino {

namespace {

// A failure of the input source, with the kind of its cause.
class SourceError : public std::runtime_error {
public:
    SourceError(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    // The kind that pdfLibraryError copies into the Error it builds, so it outlives the trip
    // through qpdf as an exception.
    ErrorKind kind_;
};

SourceError systemFailure(const std::string& what, int err) {
    return SourceError(errorKindOfErrno(err), systemErrorText(what, err));
}

class PreadInputSource final : public InputSource {
public:
    explicit PreadInputSource(const std::string& path) : name_(path), buffer_(kBlock) {
        // O_NONBLOCK: a FIFO given as a PDF must not hang the open.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) throw systemFailure("open " + path, errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            // errno is saved first because close may overwrite it before the exception is built.
            int err = errno;
            ::close(fd_);
            throw systemFailure("stat " + path, err);
        }
        // Directories, devices and FIFOs are refused here. A FIFO got this far without blocking
        // only because of O_NONBLOCK.
        if (!S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw SourceError(ErrorKind::InvalidInput,
                              "Die Datei " + path + " ist keine reguläre Datei und wird nicht gelesen");
        }
        // The size is taken once at open. Reads and SEEK_END use it, so bytes appended to the file
        // later are never seen.
        size_ = st.st_size;
    }
    ~PreadInputSource() override { ::close(fd_); }

    // Scans forward from pos_, block by block, for the first CR or LF. It returns that byte's
    // offset and leaves pos_ after the whole run of CR/LF bytes. Example: with "ab\r\nc" and pos_
    // 0 it returns 2 and leaves pos_ at 4. With no end of line it returns size_ with pos_ at the
    // end.
    qpdf_offset_t findAndSkipNextEOL() override {
        while (pos_ < size_) {
            if (!fill(pos_)) break;
            const char* start = buffer_.data() + (pos_ - bufStart_);
            size_t avail = static_cast<size_t>(bufStart_ + bufLen_ - pos_);
            const char* eol = nullptr;
            for (size_t i = 0; i < avail; ++i)
                if (start[i] == '\r' || start[i] == '\n') {
                    eol = start + i;
                    break;
                }
            if (!eol) {
                pos_ += static_cast<qpdf_offset_t>(avail);
                continue;
            }
            qpdf_offset_t result = pos_ + (eol - start);
            pos_ = result;
            char ch;
            // Reads one byte at a time so that the first byte that is not an end of line can be
            // stepped back over with unreadCh.
            while (read(&ch, 1) == 1) {
                if (ch != '\r' && ch != '\n') {
                    unreadCh(ch);
                    break;
                }
            }
            return result;
        }
        pos_ = size_;
        return pos_;
    }

    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return pos_; }

    void seek(qpdf_offset_t offset, int whence) override {
        qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : size_;
        // A position past the end is allowed; read there simply returns 0.
        if (base + offset < 0) throw std::runtime_error(name_ + ": seek before the start of the file");
        pos_ = base + offset;
    }

    void rewind() override { pos_ = 0; }

    size_t read(char* out, size_t length) override {
        // Records where this read began, in the InputSource member that qpdf reads.
        last_offset = pos_;
        size_t done = 0;
        // The copy may span several blocks, refilling the buffer each time. A read that reaches
        // the end of the file returns fewer than `length` bytes.
        while (done < length && pos_ < size_) {
            if (!fill(pos_)) break;
            size_t avail = static_cast<size_t>(bufStart_ + bufLen_ - pos_);
            size_t n = std::min(avail, length - done);
            std::memcpy(out + done, buffer_.data() + (pos_ - bufStart_), n);
            done += n;
            pos_ += static_cast<qpdf_offset_t>(n);
        }
        return done;
    }

    void unreadCh(char) override {
        // The byte is not checked against the buffer; only the position moves back, and never
        // below 0.
        if (pos_ > 0) --pos_;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;

    // Makes the buffer hold `offset`; false at the end of the file.
    bool fill(qpdf_offset_t offset) {
        if (offset >= bufStart_ && offset < bufStart_ + bufLen_) return true;
        // Aligns the block to a multiple of kBlock: offset 70000 reads the block starting at
        // 65536.
        qpdf_offset_t start = offset - offset % static_cast<qpdf_offset_t>(kBlock);
        ssize_t n;
        do {
            n = ::pread(fd_, buffer_.data(), kBlock, start);
        } while (n < 0 && errno == EINTR);
        if (n < 0) throw systemFailure("read " + name_, errno);
        bufStart_ = start;
        // Near the end of the file the read is short, so bufLen_ can be below kBlock. Offsets
        // beyond it make fill return false.
        bufLen_ = n;
        return offset < bufStart_ + bufLen_;
    }

    std::string name_;
    int fd_ = -1;
    qpdf_offset_t size_ = 0;
    qpdf_offset_t pos_ = 0;
    std::vector<char> buffer_;
    // bufStart_ and bufLen_ start at 0, so the first fill always reads.
    qpdf_offset_t bufStart_ = 0;
    qpdf_offset_t bufLen_ = 0;
};

}  // namespace

// Checks this source's own errors first, then qpdf's system errors (kind from errno), then QPDFExc
// codes. Any other exception, or another qpdf code, gives an Error with the text alone.
Error pdfLibraryError(const std::exception& e) {
    if (auto* source = dynamic_cast<const SourceError*>(&e)) return Error(source->kind(), e.what());
    if (auto* system = dynamic_cast<const QPDFSystemError*>(&e))
        return Error(errorKindOfErrno(system->getErrno()), e.what());
    if (auto* qpdf = dynamic_cast<const QPDFExc*>(&e)) {
        switch (qpdf->getErrorCode()) {
            case qpdf_e_password: return Error(ErrorKind::Encrypted, e.what());
            case qpdf_e_damaged_pdf: return Error(ErrorKind::Damaged, e.what());
            case qpdf_e_pages:
            case qpdf_e_object:
            case qpdf_e_unsupported: return Error(ErrorKind::InvalidInput, e.what());
            default: break;
        }
    }
    return Error(e.what());
}

void openQpdf(QPDF& pdf, const std::string& path) {
    pdf.setSuppressWarnings(true);
    // qpdf holds the source through the shared_ptr, so the descriptor stays open as long as qpdf
    // keeps the source.
    pdf.processInputSource(std::make_shared<PreadInputSource>(path));
}

}  // namespace zerlino
