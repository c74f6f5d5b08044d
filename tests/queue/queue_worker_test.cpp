// The worker in process, against a redis-server of the test's own: jobs it
// cannot or must not run end in dead letter with a clear reason and kind,
// and the job text is read strictly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/queued_job.h"
#include "core/util/files.h"
#include "queue/job_queue.h"
#include "support/redis_server.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RedisServer;

QueuedJob sampleJob() {
    QueuedJob job;
    job.id = newJobId();
    job.source = "/srv/scans/in/Scan 1.pdf";
    job.outputFolder = "/srv/scans/ablage";
    job.mode = "qr,text";
    job.pagesPerDocument = 2;
    job.searchWords = "Rechnung";
    job.settings.RemoveBlankPages = true;
    job.settings.FileConflictMode = "timestamp";
    job.settings.QueueUrl = "redis://elsewhere";
    job.submittedBy = "scan-host";
    return job;
}

TEST(QueuedJobText, ReadsWhatItWroteAndRefusesWhatItDoesNotKnow) {
    const QueuedJob job = sampleJob();
    const std::string text = *queuedJobText(job);
    auto back = readQueuedJob(text);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(back->id, job.id);
    EXPECT_EQ(back->source, job.source);
    EXPECT_EQ(back->outputFolder, job.outputFolder);
    EXPECT_EQ(back->mode, job.mode);
    EXPECT_EQ(back->pagesPerDocument, 2);
    EXPECT_TRUE(back->settings.RemoveBlankPages);
    EXPECT_EQ(back->settings.FileConflictMode, "timestamp");
    // Every worker has its own queue settings; they do not travel with a job.
    EXPECT_EQ(back->settings.QueueUrl, "");

    const nlohmann::json good = nlohmann::json::parse(text);
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        const char* reason;
    } cases[] = {
        {"newer version", [](nlohmann::json& j) { j["version"] = 2; }, "neuer"},
        {"unknown member", [](nlohmann::json& j) { j["priority"] = 5; }, "unbekannte Felder priority"},
        {"unknown setting", [](nlohmann::json& j) { j["settings"]["textLayer"] = true; }, "settings.textLayer"},
        {"no version", [](nlohmann::json& j) { j.erase("version"); }, "Version"},
        {"no source", [](nlohmann::json& j) { j.erase("source"); }, "source"},
        {"source not text", [](nlohmann::json& j) { j["source"] = 7; }, "source"},
        {"setting of the wrong kind", [](nlohmann::json& j) { j["settings"]["removeBlankPages"] = "ja"; }, "Einstellungen"},
        {"setting out of range", [](nlohmann::json& j) { j["settings"]["blankPageTolerance"] = 1000; }, "blankPageTolerance"},
        {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }, "kein JSON-Objekt"},
    };
    for (const Case& c : cases) {
        nlohmann::json changed = good;
        c.change(changed);
        auto read = readQueuedJob(changed.dump());
        ASSERT_FALSE(read) << c.what;
        EXPECT_TRUE(read.error().is(ErrorKind::InvalidInput)) << c.what;
        EXPECT_NE(read.error().text.find(c.reason), std::string::npos) << c.what << ": " << read.error().text;
    }
    EXPECT_FALSE(readQueuedJob("{kaputt"));
}

TEST(QueueWorker, JobsItCannotRunEndInDeadLetterWithTheirReasons) {
    RedisServer redis;
    auto dir = TempDir::create("zerlino-worker-");
    ASSERT_TRUE(dir);
    const fs::path config = dir->path() / "config", out = dir->path() / "out";
    fs::create_directories(config);
    fs::create_directories(out);
    std::ofstream(config / "config.json") << nlohmann::json{{"defaultOutputFolder", out.string()},
                                                             {"queueUrl", redis.url()},
                                                             {"queueMaxAttempts", 2}}
                                                 .dump();

    queue::QueueOptions producerOptions;
    producerOptions.address = *queue::parseQueueUrl(redis.url());
    producerOptions.maxJobBytes = 1 << 20;  // lets the oversized job through to the worker
    auto producer = queue::JobQueue::connect(producerOptions, "producer");
    ASSERT_TRUE(producer);

    QueuedJob gone = sampleJob();
    gone.source = (dir->path() / "gone.pdf").string();
    gone.outputFolder = out.string();
    gone.settings = AppConfig{};
    nlohmann::json newer = nlohmann::json::parse(*queuedJobText(gone));
    newer["version"] = 7;
    newer["id"] = "newer";
    nlohmann::json big = nlohmann::json::parse(*queuedJobText(gone));
    big["id"] = "big";
    big["searchWords"] = std::string(300 * 1024, 'x');
    ASSERT_TRUE((*producer)->submit("gone", *queuedJobText(gone)));
    ASSERT_TRUE((*producer)->submit("newer", newer.dump()));
    ASSERT_TRUE((*producer)->submit("big", big.dump()));

    App app(Platform{}, SettingsSource::forProcess(config.string()));
    CancelSource stop, handBack;
    std::thread worker([&] { EXPECT_TRUE(app.runQueueWorker(stop.token(), handBack.token())); });
    const bool ended = testing::eventually(
        [&] {
            auto s = (*producer)->status();
            return s && s->dead == 3;
        },
        60s);
    stop.cancel();
    worker.join();
    ASSERT_TRUE(ended);

    auto dead = (*producer)->deadJobs("0-0", 10);
    ASSERT_TRUE(dead);
    std::map<std::string, queue::DeadJob> byId;
    for (const auto& d : *dead) byId[d.jobId] = d;
    ASSERT_EQ(byId.size(), 3u);
    // A newer job and an oversized one at once; a missing source after every attempt.
    EXPECT_EQ(byId["newer"].kind, "invalid-job");
    EXPECT_EQ(byId["newer"].attempts, 1);
    EXPECT_NE(byId["newer"].reasons.find("Format-Version 7"), std::string::npos) << byId["newer"].reasons;
    EXPECT_EQ(byId["big"].kind, "invalid-job");
    EXPECT_NE(byId["big"].reasons.find("zu gro"), std::string::npos) << byId["big"].reasons;
    EXPECT_EQ(byId["gone"].kind, "not-found");
    EXPECT_EQ(byId["gone"].attempts, 2);
    EXPECT_EQ(nlohmann::json::parse(byId["gone"].reasons).size(), 2u);
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace zerlino
