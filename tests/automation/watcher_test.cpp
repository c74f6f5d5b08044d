/*
 * Runs FolderWatcher end to end against real temporary folders. Each test starts a watcher whose
 * process callback is a Recorder, then creates, renames, grows or deletes files, waits on the
 * Recorder or on the diagnostic Lines with bounded polling, and calls Stop and wait before
 * checking what was taken and what was logged. WatcherOptions::makeSource swaps the event source:
 * SilentSource leaves discovery to the periodic scan, and LateSource holds each inotify batch back
 * by one read so that scans see files before their events. A mutex locked by the test and taken
 * inside the callback keeps the worker busy while the test sets up the next files.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>

#include "automation/test_helpers.h"
#include "core/watcher/watcher.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Lines;
using test::waitUntil;
using test::writeText;

// Records the paths handed to the callback, in order.
class Recorder {
public:
    // Every call first appends the path under the mutex and then returns `then`'s result, or
    // success when no `then` was given. The path is recorded even when `then` fails, so count()
    // counts attempts, not successes. The lambda captures this, so the Recorder must outlive every
    // watcher that uses it; each test declares it before the watcher, so it is destroyed after it.
    ProcessFn fn(std::function<Result<>(const std::string&)> then = nullptr) {
        return [this, then](const std::string& path) -> Result<> {
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(path);
            }
            return then ? then(path) : Result<>{};
        };
    }
    // Returns a copy taken under the lock, so callers can compare or sort it while the worker
    // keeps appending.
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    size_t count() const { return paths().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

// Delivers no events at all, as a network share does for changes made by
// other machines; only closing it ends a wait.
class SilentSource final : public FolderEventSource {
public:
    // Registers nothing and only checks that the path is a directory, so Start still fails on a
    // missing folder with this source.
    Result<> addFolder(const std::string& dir) override {
        if (!fs::is_directory(dir)) return fail(dir + ": No such file or directory");
        return {};
    }
    // Blocks until close() or the timeout and then returns an empty batch whose `closed` flag
    // tells the reader whether to stop. The predicate makes a close that came before the wait
    // return at once instead of sleeping out the timeout.
    Batch next(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return closed_; });
        Batch b;
        b.closed = closed_;
        return b;
    }
    // The flag is set under the mutex before notifying, so a waiter cannot miss it between
    // checking the predicate and going to sleep.
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Once true it stays true, so every later next() returns at once with closed set.
    bool closed_ = false;
};

// inotify, but every event is handed out one read later than it arrived,
// so the periodic scan sees the file before its event: the order in which
// a scan that raced with a file's creation meets that file's event.
class LateSource final : public FolderEventSource {
public:
    // Wraps a real inotify source; if that cannot be created, its error becomes this factory's
    // error.
    static Result<std::unique_ptr<FolderEventSource>> make() {
        auto inner = makeInotifySource();
        if (!inner) return std::unexpected(inner.error());
        auto source = std::make_unique<LateSource>();
        source->inner_ = std::move(*inner);
        return Result<std::unique_ptr<FolderEventSource>>(std::move(source));
    }
    Result<> addFolder(const std::string& dir) override { return inner_->addFolder(dir); }
    // Each read with a nonzero timeout returns the events held from the previous read and keeps
    // the fresh ones for the next: reads that bring A, B and C hand out nothing, A and B. The
    // closed flag is passed on at once, so events that come with the closing read are kept and
    // never handed out.
    Batch next(std::chrono::milliseconds timeout) override {
        if (timeout.count() == 0) return {};  // nothing "has arrived" for the drain before a scan
        Batch now = inner_->next(timeout);
        Batch out;
        out.closed = now.closed;
        out.events = std::move(held_);
        held_ = std::move(now.events);
        return out;
    }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<FolderEventSource> inner_;
    // Events from the last nonzero-timeout read, returned by the next one.
    std::vector<FolderEvent> held_;
};

// Each test gets two fresh temporary folders: dir_ is watched, and staging_ is where drop() writes
// before it moves files in.
class WatcherTest : public ::testing::Test {
protected:
    // Short times keep the tests fast: a file must stay unchanged for 20 ms, the readiness delays
    // run from 10 ms to at most 160 ms, readiness gives up after 1.5 s, and the folder is scanned
    // every 50 ms. Diagnostics go to lines_, which the tests search for the watcher's German
    // messages.
    WatcherOptions options() {
        WatcherOptions o;
        o.ready.timeLimit = 1500ms;
        o.ready.stabilityInterval = 20ms;
        o.ready.firstDelay = 10ms;
        o.ready.maxDelay = 160ms;
        o.scanInterval = 50ms;
        o.diag = lines_.sink();
        return o;
    }
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    std::shared_ptr<FolderWatcher> start(ProcessFn fn, WatcherOptions o) {
        auto w = NewFolderWatcher(dir_.path().string(), std::move(fn), std::move(o));
        EXPECT_TRUE(w.has_value());
        auto started = (*w)->Start();
        EXPECT_TRUE(started.has_value()) << started.error().text;
        return *w;
    }
    // Writes a file elsewhere and moves it in, so it appears complete at once.
    void drop(const std::string& name, const std::string& text = "%PDF-1.4") {
        // The rename gives the watched folder a single move-in instead of a create followed by
        // writes.
        fs::path staging = staging_.path() / name;
        writeText(staging, text);
        fs::rename(staging, dir_.path() / name);
    }

    // Staging lies outside dir_, so writing there produces no events in the watched folder.
    TempDir dir_ = std::move(*TempDir::create("zerlino-watch-test-"));
    TempDir staging_ = std::move(*TempDir::create("zerlino-watch-staging-"));
    Lines lines_;
};

// Only non-hidden regular files directly in the folder whose extension is pdf in any letter case
// are expected. notes.txt, the nested sub/x.pdf, the folder named folder.pdf and every dot file
// are skipped, and before.pdf is skipped because it existed before Start.
TEST_F(WatcherTest, TakesNewPdfsOnlyOnceAndLeavesTheRestAlone) {
    writeText(path("before.pdf"), "%PDF old");
    fs::create_directory(dir_.path() / "sub");
    Recorder rec;
    auto w = start(rec.fn(), options());

    drop("Scan.PDF");
    drop("notes.txt");
    writeText(dir_.path() / "sub" / "x.pdf", "%PDF");
    fs::create_directory(dir_.path() / "folder.pdf");
    // Written under a .tmp name first, so only the rename makes it a PDF.
    writeText(path("renamed.tmp"), "%PDF");
    fs::rename(path("renamed.tmp"), path("renamed.pdf"));
    // Hidden files: temporary files of ours and of other writers.
    drop(".pdf");
    drop(".Scan_part1.pdf.zerlino-tmp-a1B2c3");
    drop(".Scan.zerlino-ocr-4711.pdf");
    drop(".~lock.Brief.pdf");
    drop("last.pdf");

    // Three takes are expected; waiting for at least three and then sleeping lets any extra take
    // show up in the final comparison, which also checks arrival order.
    ASSERT_TRUE(waitUntil([&] { return rec.count() >= 3; }));
    // A few more scans must not take anything again.
    std::this_thread::sleep_for(300ms);
    w->Stop();
    w->wait();
    EXPECT_EQ(rec.paths(), (std::vector<std::string>{path("Scan.PDF"), path("renamed.pdf"), path("last.pdf")}));
    // Skipped files must not be reported with any line containing "Fehler".
    EXPECT_EQ(lines_.countContaining("Fehler"), 0);
}

// The first callback blocks on gate until all 150 files exist, so they pile up while the worker is
// busy. The result must follow creation order, from doc149 down to doc000, with each file taken
// exactly once.
TEST_F(WatcherTest, ManyFilesAtOnceAreProcessedOnceEachInArrivalOrder) {
    std::mutex gate;
    std::unique_lock hold(gate);  // the first file waits until all have arrived
    Recorder rec;
    auto w = start(rec.fn([&](const std::string&) -> Result<> {
                       std::lock_guard pass(gate);
                       return {};
                   }),
                   options());
    std::vector<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "doc%03d.pdf", 149 - i);  // arrival order differs from name order
        drop(name);
        expected.push_back(path(name));
    }
    // Lets the blocked first callback return; later callbacks lock and unlock the gate freely.
    hold.unlock();
    ASSERT_TRUE(waitUntil([&] { return rec.count() >= 150; }));
    std::this_thread::sleep_for(300ms);  // room for a wrong second take
    w->Stop();
    w->wait();
    EXPECT_EQ(rec.paths(), expected);
}

// The callback records the size it sees, which must equal everything written, so the file must be
// taken only after the last write.
TEST_F(WatcherTest, SlowlyWrittenFileIsTakenOnceWhenComplete) {
    std::atomic<long> sizeSeen{-1};
    Recorder rec;
    auto w = start(rec.fn([&](const std::string& p) -> Result<> {
                       sizeSeen = static_cast<long>(fs::file_size(p));
                       return {};
                   }),
                   options());
    // Written in pieces with the file open the whole time, until the watcher
    // has noticed the growth at least once.
    int fd = ::open(path("slow.pdf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    long written = 0;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // Appends 64-byte pieces every 2 ms, well inside the 20 ms stability interval, until the
    // watcher has logged that the file is still being written and at least 4096 bytes exist. The
    // 60 s deadline only guards against a hang.
    while ((lines_.countContaining("Datei wird noch geschrieben") == 0 || written < 4096) &&
           std::chrono::steady_clock::now() < deadline) {
        char piece[64] = {};
        ASSERT_EQ(::write(fd, piece, sizeof piece), static_cast<ssize_t>(sizeof piece));
        written += sizeof piece;
        std::this_thread::sleep_for(2ms);
    }
    // While the file kept growing, nothing may have been taken.
    EXPECT_EQ(rec.count(), 0u);
    ::close(fd);
    // After the close the size stops changing, and the file must be taken.
    ASSERT_TRUE(waitUntil([&] { return rec.count() >= 1; }));
    std::this_thread::sleep_for(200ms);
    w->Stop();
    w->wait();
    EXPECT_EQ(rec.count(), 1u);
    // Equal only if the file was read after the final piece was written.
    EXPECT_EQ(sizeSeen.load(), written);
    EXPECT_GE(lines_.countContaining("Datei wird noch geschrieben (Größe: "), 1);
}

TEST_F(WatcherTest, FileWithoutAnyEventIsFoundByTheScanOnce) {
    writeText(path("old.pdf"), "%PDF old");
    Recorder rec;
    auto o = options();
    o.makeSource = [] { return Result<std::unique_ptr<FolderEventSource>>(std::make_unique<SilentSource>()); };
    auto w = start(rec.fn(), o);
    drop("remote.pdf");
    drop(".hidden.pdf");
    ASSERT_TRUE(waitUntil([&] { return rec.count() >= 1; }));
    std::this_thread::sleep_for(300ms);  // several more scans
    w->Stop();
    w->wait();
    EXPECT_EQ(rec.paths(), (std::vector<std::string>{path("remote.pdf")}));
}

// LateSource and a 1 ms scan interval make the scan meet most files before their events. Order is
// not checked, only that each of the 30 files is taken exactly once.
TEST_F(WatcherTest, EventArrivingAfterTheScanTookTheFileIsNotTakenAgain) {
    Recorder rec;
    auto o = options();
    o.scanInterval = 1ms;  // a scan between every event read and the next
    o.makeSource = [] { return LateSource::make(); };
    auto w = start(rec.fn(), o);
    for (int i = 0; i < 30; ++i) drop("late" + std::to_string(i) + ".pdf");
    ASSERT_TRUE(waitUntil([&] { return rec.count() >= 30; }));
    std::this_thread::sleep_for(300ms);
    w->Stop();
    w->wait();
    auto paths = rec.paths();
    // Sorting puts any duplicates next to each other, so adjacent_find finds a second take of the
    // same path.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    EXPECT_EQ(paths.size(), 30u);
}

// first.pdf holds the worker inside the callback while vanishing.pdf is created and removed. After
// the release, the watcher must log its disappearance once, within 1 s rather than the 1.5 s
// readiness limit, without any readiness message for it, and must go on to take next.pdf.
TEST_F(WatcherTest, FileDeletedRightAfterItAppearedIsDroppedAtOnce) {
    std::mutex gate;
    std::unique_lock hold(gate);
    Recorder rec;
    // The first file keeps the worker busy until the second is gone again.
    auto w = start(rec.fn([&](const std::string&) -> Result<> {
                       std::lock_guard pass(gate);
                       return {};
                   }),
                   options());
    drop("first.pdf");
    // A count of one means the worker is inside the callback for first.pdf and blocked on gate.
    ASSERT_TRUE(waitUntil([&] { return rec.count() == 1; }));
    drop("vanishing.pdf");
    fs::remove(path("vanishing.pdf"));
    std::this_thread::sleep_for(100ms);  // let its event reach the queue
    hold.unlock();
    const auto released = std::chrono::steady_clock::now();
    const std::string dropped = "Datei " + path("vanishing.pdf") + " ist verschwunden, bevor sie verarbeitet werden konnte";
    ASSERT_TRUE(waitUntil([&] { return lines_.countContaining(dropped) == 1; }));
    // Dropped without waiting out the readiness time limit (1.5 s here).
    EXPECT_LT(std::chrono::steady_clock::now() - released, 1s);
    // A later file is still taken, so the worker moved past the vanished one.
    drop("next.pdf");
    ASSERT_TRUE(waitUntil([&] { return rec.count() == 2; }));
    w->Stop();
    w->wait();
    EXPECT_EQ(rec.paths(), (std::vector<std::string>{path("first.pdf"), path("next.pdf")}));
    EXPECT_EQ(lines_.countContaining("evtl. noch blockiert"), 0);
    EXPECT_EQ(lines_.countContaining("Datei wird noch geschrieben"), 0);
    EXPECT_EQ(lines_.countContaining("Datei noch gesperrt"), 0);
}

// A writer that opens the file anew for every piece: between pieces the file
// looks complete, the reader fails on it, and only the last try sees all.
TEST_F(WatcherTest, FileWrittenInReopenedPiecesEndsUpProcessedOnceComplete) {
    // The text counts as complete only when it ends with "%%EOF\n". The callback records every
    // text it reads and fails on shorter ones, so each earlier read leaves exactly one error line.
    const std::string whole = "%PDF-1.4\n" + std::string(3000, 'x') + "\n%%EOF\n";
    std::vector<std::string> seen;
    std::mutex seenMutex;
    Recorder rec;
    auto w = start(rec.fn([&](const std::string& p) -> Result<> {
                       std::string text = readFile(p).value_or("");
                       std::lock_guard lock(seenMutex);
                       seen.push_back(text);
                       if (!text.ends_with("%%EOF\n")) return fail("unvollständige Datei");
                       return {};
                   }),
                   options());
    // step is size/4 + 1, so four pieces cover the text: 3016 bytes give step 755 and pieces at 0,
    // 755, 1510 and 2265, the last one 751 bytes long.
    const size_t pieces = 4, step = whole.size() / pieces + 1;
    for (size_t at = 0; at < whole.size(); at += step) {
        // A fresh open with O_APPEND for each piece means no writer holds the file between pieces,
        // so it can look finished.
        int fd = ::open(path("pieces.pdf").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::string piece = whole.substr(at, step);
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        ::close(fd);
        // Long enough for the watcher to settle on the piece and fail on it.
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(seenMutex);
            // Waits until the latest read saw exactly the bytes written so far, so the watcher
            // takes each piece before the next one is appended.
            return !seen.empty() && seen.back().size() == at + piece.size();
        })) << "piece at " << at;
    }
    std::this_thread::sleep_for(300ms);  // several scans: nothing more to take
    w->Stop();
    w->wait();
    std::lock_guard lock(seenMutex);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), whole);
    // The complete text is read exactly once and is the last read; every earlier read failed and
    // was logged once, so the error count is reads minus one.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), whole), 1);
    EXPECT_EQ(lines_.countContaining("Fehler bei der Verarbeitung von " + path("pieces.pdf")),
              static_cast<int>(seen.size()) - 1);
}

// The callback always fails, and maxAttempts is 2. After the first take the file is rewritten
// three times, 100 ms apart, each time with a different size, yet only one more attempt may
// follow, after which the watcher logs once that it will no longer process the file.
TEST_F(WatcherTest, AFailedFileIsRetriedOnlyUpToTheLimit) {
    Recorder rec;
    auto o = options();
    o.maxAttempts = 2;
    auto w = start(rec.fn([](const std::string&) -> Result<> { return fail("kaputt"); }), o);
    drop("broken.pdf", "%PDF-1");
    ASSERT_TRUE(waitUntil([&] { return rec.count() == 1; }));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(100ms);
        writeText(path("broken.pdf"), "%PDF-1" + std::string(static_cast<size_t>(i + 1), '!'));
    }
    ASSERT_TRUE(waitUntil([&] { return lines_.countContaining("nicht mehr verarbeitet") == 1; }));
    std::this_thread::sleep_for(300ms);
    w->Stop();
    w->wait();
    EXPECT_EQ(rec.count(), 2u);
}

// one.pdf holds the worker while two.pdf and three.pdf reach the queue. Stop comes before the
// release, so one.pdf finishes, the queued files are never taken, and wait() returns.
TEST_F(WatcherTest, StopLetsTheCurrentFileFinishAndTakesNoOther) {
    std::mutex gate;
    std::unique_lock hold(gate);
    std::atomic<bool> finished{false};
    Recorder rec;
    auto w = start(rec.fn([&](const std::string&) -> Result<> {
                       std::lock_guard pass(gate);
                       finished = true;
                       return {};
                   }),
                   options());
    drop("one.pdf");
    ASSERT_TRUE(waitUntil([&] { return rec.count() == 1; }));
    drop("two.pdf");
    drop("three.pdf");
    std::this_thread::sleep_for(100ms);  // let the events reach the queue
    w->Stop();
    // Releasing only after Stop means the stop request is already there before the worker could
    // look for the next file.
    hold.unlock();
    w->wait();  // both tasks end; wait() returning means no thread is left
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(rec.paths(), (std::vector<std::string>{path("one.pdf")}));
}

// bad.pdf fails and is logged once with its path and the callback's text, and good.pdf is still
// taken after it, in arrival order.
TEST_F(WatcherTest, FailedFileIsLoggedAndTheNextOneFollows) {
    Recorder rec;
    auto w = start(rec.fn([&](const std::string& p) -> Result<> {
                       if (p.ends_with("bad.pdf")) return fail("kaputt");
                       return {};
                   }),
                   options());
    drop("bad.pdf");
    drop("good.pdf");
    ASSERT_TRUE(waitUntil([&] { return rec.count() >= 2; }));
    w->Stop();
    w->wait();
    EXPECT_EQ(lines_.countContaining("Fehler bei der Verarbeitung von " + path("bad.pdf") + ": kaputt"), 1);
    EXPECT_EQ(rec.paths(), (std::vector<std::string>{path("bad.pdf"), path("good.pdf")}));
}

// Creation succeeds for a missing path and for a regular file; Start refuses both, and its error
// text must name the path.
TEST_F(WatcherTest, StartFailsOnAMissingFolderOrAFile) {
    writeText(path("plain.pdf"), "%PDF");
    for (std::string target : {path("missing"), path("plain.pdf")}) {
        auto w = NewFolderWatcher(target, [](const std::string&) -> Result<> { return {}; }, options());
        ASSERT_TRUE(w.has_value());
        auto started = (*w)->Start();
        ASSERT_FALSE(started.has_value()) << target;
        EXPECT_NE(started.error().text.find(target), std::string::npos) << started.error().text;
    }
}

}  // namespace
}  // namespace zerlino
