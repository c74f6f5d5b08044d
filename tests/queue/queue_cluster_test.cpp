// One Redis, a watcher that queues what arrives in its folder, and three
// worker processes: the documents are byte for byte those of a run on one
// machine, while one worker is killed in the middle of a job and the Redis
// server is restarted once. No job is lost, none is done twice, no pending
// file is left, and a damaged PDF ends in dead letter without holding up
// the others.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/image/image.h"
#include "core/util/files.h"
#include "queue/job_queue.h"
#include "support/child_process.h"
#include "support/redis_server.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Child;
using testing::eventually;
using testing::RedisServer;

const std::string kZerlino = std::string(ZERLINO_BUILD_DIR) + "/zerlino";

// Scans fed through the queue: the big one first, then the others. With 60
// the watcher alone needs about two minutes (each file waits two seconds to
// settle, one after another).
constexpr int kScans = 60;

// A scanned batch: `documents` letters of 1 to 3 pages, a separator sheet
// before each but the first, on slightly turned, noisy, JPEG-compressed
// paper (75 dpi A4 keeps the files small and the run short).
std::string scanBatch(uint32_t seed, int documents) {
    std::vector<testimg::PdfPage> pages;
    for (int d = 0; d < documents; ++d) {
        if (d > 0) {
            auto sheet = testimg::paper(620, 877, 244, seed * 100 + static_cast<uint32_t>(d));
            testimg::drawQr(sheet, "$DEZEDUDUDI$", 190, 300, 7);
            pages.push_back({image::encodeJpeg(testimg::scanLook(sheet, 0.6, 7, 70, seed + d), 70).value(), {}, {}, false, false});
        }
        const int letterPages = 1 + static_cast<int>((seed + static_cast<uint32_t>(d)) % 3);
        for (int p = 0; p < letterPages; ++p) {
            auto page = testimg::paper(620, 877, 246, seed * 1000 + static_cast<uint32_t>(d * 10 + p));
            for (int y = 90; y < 760; y += 22)
                testimg::fillRect(page, 70, y, 330 + static_cast<int>((seed + static_cast<uint32_t>(y)) % 140), 7, 45, 45, 45);
            const double turn = ((seed + static_cast<uint32_t>(p)) % 5) * 0.3 - 0.6;
            pages.push_back({image::encodeJpeg(testimg::scanLook(page, turn, 9, 65, seed * 7 + p), 65).value(), {}, {}, false, false});
        }
    }
    return testimg::makePdf(pages);
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `root`, by its path below it, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readAll(e.path());
    return files;
}

void writeSettings(const fs::path& folder, const nlohmann::json& settings) {
    fs::create_directories(folder);
    std::ofstream(folder / "config.json") << settings.dump(2);
}

TEST(QueueCluster, WorkersGiveTheDocumentsOfOneMachineThroughAKillAndARestart) {
    RedisServer redis;
    auto dir = TempDir::create("zerlino-cluster-");
    ASSERT_TRUE(dir);
    const fs::path root = dir->path();
    const fs::path made = root / "made", in = root / "in", out = root / "out", refIn = root / "ref-in",
                   refOut = root / "ref-out";
    for (const fs::path& p : {made, in, out, refIn, refOut}) fs::create_directories(p);

    // The scans: the big one has 30 documents, so a worker is sure to be in
    // the middle of it when it is killed.
    std::vector<std::string> names;
    for (int i = 0; i < kScans; ++i) {
        const std::string name = i == 0 ? "big.pdf" : "scan-" + std::to_string(i) + ".pdf";
        const std::string bytes = scanBatch(static_cast<uint32_t>(i + 1), i == 0 ? 30 : 1 + i % 4);
        testimg::writeFile(made / name, bytes);
        testimg::writeFile(refIn / name, bytes);
        names.push_back(name);
    }
    // A damaged PDF: a header and half a page, no cross-reference table.
    const std::string poison = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\n2 0 obj << /Type /Pa";
    testimg::writeFile(made / "poison.pdf", poison);

    nlohmann::json settings{{"fileConflictMode", "rename"}};
    writeSettings(root / "ref-config", settings);
    settings["defaultOutputFolder"] = out.string();
    settings["queueUrl"] = redis.url();
    settings["watcherEnqueue"] = true;
    settings["queueMaxAttempts"] = 2;
    settings["queueLeaseSeconds"] = 10;
    writeSettings(root / "config", settings);
    const std::string config = (root / "config").string();

    // The run on one machine.
    auto reference = testing::runProgram(
        kZerlino, {"--config-path", (root / "ref-config").string(), "batch", refIn.string(), "-o", refOut.string(),
                   "--mode", "qr"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    std::vector<std::unique_ptr<Child>> workers;
    for (int w = 0; w < 3; ++w)
        workers.push_back(std::make_unique<Child>(kZerlino, std::vector<std::string>{"--config-path", config, "worker"}));
    Child watcher(kZerlino, {"--config-path", config, "watch", in.string(), "--mode", "qr"});
    ASSERT_TRUE(eventually([&] { return watcher.err().find("Überwachung gestartet") != std::string::npos; }, 30s))
        << watcher.err();

    // Arriving as a scanner's copy job finishes: moved in, one after another.
    fs::rename(made / "big.pdf", in / "big.pdf");
    for (size_t i = 1; i < names.size(); ++i) fs::rename(made / names[i], in / names[i]);
    fs::rename(made / "poison.pdf", in / "poison.pdf");

    // Kill the worker that writes the big scan once its first document is there.
    ASSERT_TRUE(eventually([&] { return fs::exists(out / "big_part1.pdf"); }, 120s));
    int killed = -1;
    for (int w = 0; w < 3 && killed < 0; ++w)
        if (workers[static_cast<size_t>(w)]->err().find("big.pdf") != std::string::npos) killed = w;
    ASSERT_GE(killed, 0);
    workers[static_cast<size_t>(killed)]->signal(SIGKILL);
    const bool bigUnfinished = !fs::exists(out / "big_part30.pdf");
    workers[static_cast<size_t>(killed)]->wait(10s);
    EXPECT_TRUE(bigUnfinished) << "the worker finished the big scan before it was killed";

    redis.restart();

    queue::QueueOptions reader;
    reader.address = *queue::parseQueueUrl(redis.url());
    auto q = queue::JobQueue::connect(reader, "test-reader");
    ASSERT_TRUE(q);
    ASSERT_TRUE(eventually(
        [&] {
            auto s = (*q)->status();
            if (!s) (void)(*q)->reconnect();
            return s && s->done == kScans && s->dead == 1;
        },
        300s))
        << "workers:\n" << workers[0]->err() << workers[1]->err() << workers[2]->err() << "watcher:\n" << watcher.err();

    watcher.signal(SIGTERM);
    EXPECT_EQ(watcher.wait(60s).exitCode, 0);
    for (int w = 0; w < 3; ++w) {
        if (w == killed) continue;
        workers[static_cast<size_t>(w)]->signal(SIGTERM);
        EXPECT_EQ(workers[static_cast<size_t>(w)]->wait(60s).exitCode, 0);
    }

    // Byte for byte the documents of the single machine, no more, no fewer,
    // and no pending file of the killed worker.
    const auto got = tree(out), want = tree(refOut);
    std::set<std::string> gotNames, wantNames;
    for (const auto& [name, bytes] : got) gotNames.insert(name);
    for (const auto& [name, bytes] : want) wantNames.insert(name);
    EXPECT_EQ(gotNames, wantNames);
    for (const auto& [name, bytes] : want) {
        auto it = got.find(name);
        if (it != got.end()) {
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
    }
    for (const auto& [name, bytes] : got) EXPECT_FALSE(isPendingFileName(fs::path(name).filename().string())) << name;

    // Every job done once: one result per scan.
    auto results = (*q)->results("0-0", 10000);
    ASSERT_TRUE(results);
    std::multiset<std::string> sources;
    for (const auto& r : *results) sources.insert(fs::path(r.source).filename().string());
    EXPECT_EQ(sources.size(), static_cast<size_t>(kScans));
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()),
              std::set<std::string>(names.begin(), names.end()));

    // The big scan was taken over by a surviving worker as its second attempt.
    bool takenOver = false;
    for (int w = 0; w < 3; ++w) {
        const std::string err = workers[static_cast<size_t>(w)]->err();
        for (size_t at = err.find("übernommen"); at != std::string::npos; at = err.find("übernommen", at + 1)) {
            const size_t lineEnd = err.find('\n', at);
            if (err.substr(at, lineEnd - at).find("big.pdf") != std::string::npos) takenOver = true;
        }
    }
    EXPECT_TRUE(takenOver);

    // The damaged PDF: in dead letter after two attempts, with both reasons
    // and its kind; the file itself untouched where it was.
    auto dead = (*q)->deadJobs("0-0", 10);
    ASSERT_TRUE(dead);
    ASSERT_EQ(dead->size(), 1u);
    EXPECT_EQ(fs::path((*dead)[0].source).filename(), "poison.pdf");
    EXPECT_EQ((*dead)[0].kind, "damaged");
    EXPECT_EQ((*dead)[0].attempts, 2);
    EXPECT_EQ(nlohmann::json::parse((*dead)[0].reasons).size(), 2u);
    EXPECT_EQ(readAll(in / "poison.pdf"), poison);
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(in / name)) << name;
}

}  // namespace
}  // namespace zerlino
