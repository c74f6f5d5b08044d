/*
 * Tests waitForFileReady and its helpers against a fake clock, so every wait takes no real time
 * and the total fake time of each case can be checked exactly. Each case writes a file into a
 * fresh temporary folder and changes it during the fake sleeps, or holds it open, and then checks
 * the returned Readiness, the messages collected by the Lines sink and the elapsed fake seconds.
 * Further tests cover the path filter for watched PDFs and the blocking and closing behaviour of
 * BoundedQueue.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "automation/test_helpers.h"
#include "core/watcher/bounded_queue.h"
#include "core/watcher/file_ready.h"
#include "core/watcher/watcher.h"

namespace zerlino {
namespace {

using test::FakeClock;
using test::Lines;

class FileReadyTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) { return (dir_.path() / name).string(); }

    // Each test gets its own temporary folder, so file names can repeat across tests.
    TempDir dir_ = std::move(*TempDir::create("zerlino-ready-test-"));
    FakeClock clock_;
    Lines lines_;
    ReadyTiming timing_;  // the production values: the fake clock makes them instant
};

TEST_F(FileReadyTest, CompleteFileIsReadyAfterOnePass) {
    test::writeText(path("scan.pdf"), "%PDF-1.4 complete");
    EXPECT_EQ(waitForFileReady(path("scan.pdf"), timing_, clock_, lines_.sink()), Readiness::Ready);
    EXPECT_TRUE(lines_.all().empty());
    // A complete, unheld file needs one check pass, which here is 2 fake seconds and produces no
    // message.
    EXPECT_DOUBLE_EQ(clock_.elapsedSeconds(), 2.0);
}

TEST_F(FileReadyTest, GrowingFileIsReportedUntilItSettles) {
    std::string p = path("slow.pdf");
    test::writeText(p, "1234");
    int growths = 0;
    // The writer adds a piece during each of the first two stability waits.
    clock_.onSleep = [&](Clock::Duration d) {
        // Only sleeps of exactly the stability interval grow the file, and only twice, so the
        // third size comparison finds the size unchanged and the wait ends with Ready.
        if (d == timing_.stabilityInterval && growths < 2) {
            ++growths;
            std::ofstream(p, std::ios::app) << "more";
        }
    };
    EXPECT_EQ(waitForFileReady(p, timing_, clock_, lines_.sink()), Readiness::Ready);
    auto lines = lines_.all();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Datei wird noch geschrieben (Größe: 4 → 8 Bytes): " + p);
    EXPECT_EQ(lines[1], "Datei wird noch geschrieben (Größe: 8 → 12 Bytes): " + p);
    EXPECT_DOUBLE_EQ(clock_.elapsedSeconds(), 2 + 1 + 2 + 2 + 2.0);
}

TEST_F(FileReadyTest, FileHeldOpenForWritingIsLockedUntilTheTimeLimit) {
    std::string p = path("held.pdf");
    test::writeText(p, "%PDF");
    // An open write descriptor from this very process makes the file look locked, and the message
    // names this process's id.
    int writer = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(waitForFileReady(p, timing_, clock_, lines_.sink()), Readiness::TimedOut);
    ::close(writer);

    auto lines = lines_.all();
    std::vector<int> attempts;
    for (const auto& l : lines) {
        ASSERT_NE(l.find("Datei noch gesperrt (Versuch "), std::string::npos) << l;
        EXPECT_NE(l.find("): " + p + " – die Datei ist noch von Prozess " + std::to_string(::getpid())),
                  std::string::npos)
            << l;
        // The offset 8 skips "Versuch " so stoi reads the attempt number that follows it.
        attempts.push_back(std::stoi(l.substr(l.find("Versuch ") + 8)));
    }
    // The reported numbers double from 1 and then stay at 16, ten reports in all before the time
    // limit ends the wait.
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 4, 8, 16, 16, 16, 16, 16, 16}));
    EXPECT_DOUBLE_EQ(clock_.elapsedSeconds(), 131.0);
}

TEST_F(FileReadyTest, WriterClosingMidwayMakesTheFileReady) {
    std::string p = path("copy.pdf");
    test::writeText(p, "%PDF");
    int writer = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    clock_.onSleep = [&](Clock::Duration) {
        // The writer is closed on the first sleep after 10 fake seconds, so the following check
        // finds no writer and returns Ready.
        if (clock_.elapsedSeconds() > 10 && writer >= 0) {
            ::close(writer);
            writer = -1;
        }
    };
    EXPECT_EQ(waitForFileReady(p, timing_, clock_, lines_.sink()), Readiness::Ready);
    EXPECT_EQ(lines_.countContaining("Datei noch gesperrt"), 3);  // passes at 0, 3 and 7 s
    // Closes the descriptor only if the sleep hook never closed it.
    if (writer >= 0) ::close(writer);
}

TEST_F(FileReadyTest, VanishedFileIsReportedAtOnce) {
    EXPECT_EQ(waitForFileReady(path("gone.pdf"), timing_, clock_, lines_.sink()), Readiness::Vanished);
    EXPECT_TRUE(lines_.all().empty());
    // A missing file ends the wait at once: no message and no fake time spent.
    EXPECT_DOUBLE_EQ(clock_.elapsedSeconds(), 0.0);
}

TEST_F(FileReadyTest, UnreadableSizeOfAPresentFileWaitsTheTimeLimit) {
    // Present, but its folder may not be searched: not gone, just not readable.
    if (::geteuid() == 0) GTEST_SKIP() << "root may search any folder";
    fs::create_directories(dir_.path() / "closed");
    test::writeText(path("closed/scan.pdf"), "%PDF");
    // With mode 0 the folder cannot be searched, so reading the file's size fails although the
    // file exists; this is waited out to the time limit rather than reported as Vanished.
    ASSERT_EQ(::chmod((dir_.path() / "closed").c_str(), 0), 0);
    EXPECT_EQ(waitForFileReady(path("closed/scan.pdf"), timing_, clock_, lines_.sink()), Readiness::TimedOut);
    EXPECT_DOUBLE_EQ(clock_.elapsedSeconds(), 127.0);
    ::chmod((dir_.path() / "closed").c_str(), 0755);
}

TEST_F(FileReadyTest, ReadOnlyFileIsStillReady) {
    // Permission bits do not restrict root, so the read-only case could not be shown.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    std::string p = path("readonly.pdf");
    test::writeText(p, "%PDF");
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    // The unlock check must not need write access, or read-only files would never be taken.
    EXPECT_TRUE(checkFileUnlocked(p).has_value());
}

TEST_F(FileReadyTest, ReaderDoesNotCountAsWriter) {
    std::string p = path("read.pdf");
    test::writeText(p, "%PDF");
    int reader = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A read-only descriptor does not count as a writer, so findWriterProcess returns 0.
    EXPECT_EQ(findWriterProcess(p), 0);
    EXPECT_TRUE(checkFileUnlocked(p).has_value());
    ::close(reader);
}

// Accepted only when the last path element is not hidden (no leading dot), is longer than the
// extension and ends in ".pdf" in any letter case; a ".pdf" on a folder or followed by another
// suffix does not count, and a backslash is not treated as a separator.
TEST(WatchedPdfPath, PdfExtensionInAnyCaseOfAVisibleLastElement) {
    struct Case {
        const char* path;
        bool taken;
    } cases[] = {
        {"/in/scan.pdf", true},      {"/in/Scan.PDF", true},     {"/in/Scan.Pdf", true},
        {"/in/.pdf", false},         {"/in/.scan.pdf", false},   {"/in/.Scan.pdf.zerlino-tmp-a1B2c3", false},
        {"/in/.Scan.zerlino-ocr-4711.pdf", false},               {"/in/scan.pdf.tmp", false},
        {"/in/scan", false},         {"/in/pdf", false},         {"/in.pdf/scan", false},
        {"in\\x.pdf", true},         {"/in/a.b.pdf", true},      {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWatchedPdfPath(c.path), c.taken) << c.path;
}

TEST(BoundedQueue, HoldsAtMostItsCapacityAndCloseEndsEveryWait) {
    BoundedQueue<int> queue(100);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(queue.push(i));
    EXPECT_EQ(queue.size(), 100u);

    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        queue.push(100);
        pushed = true;
    });
    // The pause gives the producer time to reach its blocking push on the full queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed.load());  // waits for room
    // Pop returns the oldest item and frees one slot, which lets the blocked push finish.
    EXPECT_EQ(queue.pop(), 0);
    producer.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(queue.size(), 100u);

    std::thread blocked([&] { EXPECT_FALSE(queue.push(7)); });
    // Close wakes the push that waits on the full queue and makes it return false.
    queue.close();
    blocked.join();
    EXPECT_EQ(queue.pop(), std::nullopt);  // closing wins over waiting items
}

}  // namespace
}  // namespace zerlino
