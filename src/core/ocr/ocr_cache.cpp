/*
 * Keeps OCR page results in one process-wide map, guarded by a mutex and keyed by engine identity,
 * file identity, page and reading. fileIdentity stats a path for device, inode, size and
 * modification time, so a file replaced or changed on disk no longer matches the old key. A lookup
 * copies the stored result out. A store replaces an existing entry in place, or appends the new
 * key to an insertion-order queue and evicts the oldest entries once more than kOcrCacheEntries
 * are held.
 */
#include "core/ocr/ocr_cache.h"

#include <sys/stat.h>

#include <deque>
#include <map>
#include <mutex>
#include <tuple>

namespace zerlino {

namespace {

// The engine by its identity, not its address: an engine made where a
// destroyed one stood must not get that one's texts.
using Key = std::tuple<uint64_t, FileIdentity, int64_t, OcrReading>;

struct Cache {
    std::mutex mutex;
    std::map<Key, OcrPageText> texts;
    std::deque<Key> order;  // oldest first
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The modification time is combined into nanoseconds: 12 s and 5 ns give 12000000005.
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<OcrPageText> cachedOcrPage(const OcrEngine& engine, const FileIdentity& file, int64_t page,
                                         OcrReading reading) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.texts.find({engine.identity(), file, page, reading});
    if (it == c.texts.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> cachedOcrText(const OcrEngine& engine, const FileIdentity& file, int64_t page) {
    auto read = cachedOcrPage(engine, file, page);
    if (!read) return std::nullopt;
    return std::move(read->text);
}

void storeOcrText(const OcrEngine& engine, const FileIdentity& file, int64_t page, std::string text) {
    storeOcrPage(engine, file, page, OcrPageText{std::move(text), {}});
}

void storeOcrPage(const OcrEngine& engine, const FileIdentity& file, int64_t page, OcrPageText read,
                  OcrReading reading) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    Key key{engine.identity(), file, page, reading};
    auto [it, inserted] = c.texts.insert_or_assign(key, std::move(read));
    // An overwrite keeps the key's original place in order, so eviction follows first insertion,
    // not the latest store.
    if (!inserted) return;
    c.order.push_back(key);
    while (c.order.size() > kOcrCacheEntries) {
        c.texts.erase(c.order.front());
        c.order.pop_front();
    }
}

}  // namespace zerlino
