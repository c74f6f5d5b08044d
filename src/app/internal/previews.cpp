#include <sys/stat.h>

#include <deque>
#include <unordered_map>

#include "app/internal/backend.h"
#include "app/internal/document_runs.h"
#include "core/output/split_writer.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/thumbnails.h"
#include "core/util/base64.h"
#include "core/util/pdf_source.h"

namespace zerlino {

// The editor asks for the pictures of one file page after page, a few at a
// time: the file's model stays open between them (a scan's page tree is read
// once, not once a page), and every picture is kept, up to a total size, for
// the next time the editor opens the file or scrolls back.
struct DocumentRuns::PictureCache {
    static constexpr size_t kLimit = size_t{96} << 20;

    std::mutex mutex;  // one picture at a time: the open model is not thread-safe
    std::string openKey;
    std::unique_ptr<PdfDocument> open;
    std::unordered_map<std::string, std::string> pictures;
    std::deque<std::string> order;  // oldest first
    size_t bytes = 0;

    void keep(const std::string& key, const std::string& picture) {
        if (picture.size() > kLimit || pictures.contains(key)) return;
        while (bytes + picture.size() > kLimit && !order.empty()) {
            auto old = pictures.find(order.front());
            bytes -= old->second.size();
            pictures.erase(old);
            order.pop_front();
        }
        pictures.emplace(key, picture);
        order.push_back(key);
        bytes += picture.size();
    }
};

namespace {

// The file as it is now: a file written anew gets a key of its own.
std::string fileKey(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path;
    return path + '\n' + std::to_string(st.st_size) + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + '\n' + std::to_string(st.st_ino);
}

}  // namespace

Result<std::vector<std::string>> DocumentRuns::GenerateThumbnailsBase64(const std::string& path) {
    return PageThumbnails(path, [this](const std::string& line) { backend_.emitLog(line); });
}

Result<std::string> DocumentRuns::ReadLocalPdfBase64(const std::string& path) {
    auto bytes = readPdfSource(path);
    if (!bytes) return failWrapped("fehler beim Lesen der PDF-Datei", bytes.error());
    return base64Encode(*bytes);
}

Result<std::string> DocumentRuns::PagePicture(const std::string& path, int64_t page, int width) {
    ZR_TRY_VOID(refuseNonPdfSource(path));
    std::shared_ptr<PictureCache> cache;
    {
        std::lock_guard lock(picturesMutex_);
        if (!pictures_) pictures_ = std::make_shared<PictureCache>();
        cache = pictures_;
    }
    std::lock_guard lock(cache->mutex);
    const std::string file = fileKey(path);
    const std::string key = file + '\n' + std::to_string(page) + '\n' + std::to_string(width);
    if (auto found = cache->pictures.find(key); found != cache->pictures.end()) return found->second;
    if (!cache->open || cache->openKey != file) {
        cache->open = std::make_unique<PdfDocument>(path);
        cache->openKey = file;
    }
    std::string picture = ZR_TRY(zerlino::PagePicture(*cache->open, page, width));
    cache->keep(key, picture);
    return picture;
}

Result<std::vector<std::string>> DocumentRuns::PlanDocumentNames(const std::string& source, const std::string& outputFolder,
                                                         const std::vector<DocumentChunk>& chunks) {
    ZR_TRY_VOID(refuseNonPdfSource(source));
    // The settings and page text as a run hands them to the writer.
    return PlanSplitNames(source, outputFolder, chunks, splitEnvironment(documentJob()));
}

}  // namespace zerlino
