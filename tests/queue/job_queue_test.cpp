// The job queue against a redis-server of the test's own: the ways a job
// ends (completed once, retried, handed back, dead letter), leases and
// their take-over, a restart of the server, and the address rules.

#include "queue/job_queue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "support/redis_server.h"

namespace zerlino::queue {
namespace {

using namespace std::chrono_literals;
using testing::RedisServer;

QueueOptions optionsFor(const RedisServer& redis, std::chrono::milliseconds lease = 60s) {
    QueueOptions o;
    o.address = *parseQueueUrl(redis.url());
    o.lease = lease;
    o.maxJobBytes = 1000;
    return o;
}

std::unique_ptr<JobQueue> worker(const RedisServer& redis, const std::string& name,
                                 std::chrono::milliseconds lease = 60s) {
    auto q = JobQueue::connect(optionsFor(redis, lease), name);
    if (!q) ADD_FAILURE() << q.error().text;
    return std::move(*q);
}

TEST(QueueAddressTest, ReadsAddressesAndRefusesPasswords) {
    struct Case {
        std::string url;
        bool ok;
        std::string host;
        int port;
        int db;
        std::string user;
    } cases[] = {
        {"redis://queue.example", true, "queue.example", 6379, 0, ""},
        {"redis://10.0.0.5:6380", true, "10.0.0.5", 6380, 0, ""},
        {"redis://10.0.0.5:6380/2", true, "10.0.0.5", 6380, 2, ""},
        {"redis://scanner@host:7000/1", true, "host", 7000, 1, "scanner"},
        {"redis://:secret@host", false, "", 0, 0, ""},
        {"redis://user:secret@host", false, "", 0, 0, ""},
        {"http://host", false, "", 0, 0, ""},
        {"redis://host:99999", false, "", 0, 0, ""},
        {"redis://host:abc", false, "", 0, 0, ""},
        {"redis://:6379", false, "", 0, 0, ""},
        {"redis://host/x", false, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        auto a = parseQueueUrl(c.url);
        ASSERT_EQ(a.has_value(), c.ok) << c.url;
        if (!c.ok) {
            // A refused address never repeats a password it held.
            EXPECT_EQ(a.error().text.find("secret"), std::string::npos) << a.error().text;
            continue;
        }
        EXPECT_EQ(a->host, c.host) << c.url;
        EXPECT_EQ(a->port, c.port) << c.url;
        EXPECT_EQ(a->db, c.db) << c.url;
        EXPECT_EQ(a->user, c.user) << c.url;
    }
}

TEST(JobQueueTest, AJobIsCompletedOnceAndItsResultStored) {
    RedisServer redis;
    auto producer = worker(redis, "producer");
    auto a = worker(redis, "a");
    ASSERT_TRUE(producer->submit("job-1", R"({"source":"/in/1.pdf"})"));

    auto got = a->next(100ms);
    ASSERT_TRUE(got && *got) << (got ? "none" : got.error().text);
    EXPECT_EQ((*got)->jobId, "job-1");
    EXPECT_EQ((*got)->attempt, 1);
    EXPECT_FALSE((*got)->takenOver);

    auto status = a->status();
    ASSERT_TRUE(status);
    ASSERT_EQ(status->running.size(), 1u);
    EXPECT_EQ(status->running[0].worker, "a");
    EXPECT_EQ(status->running[0].source, "/in/1.pdf");
    EXPECT_EQ(status->waiting, 0);

    auto first = a->complete(**got, JobResult{"ok", "/in/1.pdf", R"({"documents":[]})"});
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    // The same job completed again (a slow worker that lost its lease) stores nothing.
    auto again = a->complete(**got, JobResult{"ok", "/in/1.pdf", "{}"});
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);

    auto results = a->results("0-0", 10);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].jobId, "job-1");
    EXPECT_EQ((*results)[0].worker, "a");
    status = a->status();
    EXPECT_EQ(status->done, 1);
    EXPECT_TRUE(status->running.empty());
    EXPECT_EQ(status->waiting, 0);
    auto none = a->next(50ms);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(JobQueueTest, AStaleJobIsTakenOverAfterTheLeaseAndAKeptAliveOneIsNot) {
    RedisServer redis;
    const auto lease = 600ms;
    auto producer = worker(redis, "producer", lease);
    auto a = worker(redis, "a", lease);
    auto b = worker(redis, "b", lease);
    ASSERT_TRUE(producer->submit("kept", "{}"));
    auto kept = a->next(100ms);
    ASSERT_TRUE(kept && *kept);
    // A keeps its claim alive for longer than the lease: B gets nothing.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(300ms);
        auto alive = a->keepAlive(**kept);
        ASSERT_TRUE(alive);
        EXPECT_TRUE(*alive);
    }
    auto nothing = b->next(10ms);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    // A falls silent: after the lease B takes the job over as a second attempt.
    std::this_thread::sleep_for(lease + 200ms);
    auto taken = b->next(10ms);
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ((*taken)->jobId, "kept");
    EXPECT_TRUE((*taken)->takenOver);
    EXPECT_EQ((*taken)->attempt, 2);
    auto lost = a->keepAlive(**kept);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(*lost);

    ASSERT_TRUE(*b->complete(**taken, JobResult{"ok", "", "{}"}));
    EXPECT_FALSE(*a->complete(**kept, JobResult{"ok", "", "{}"}));
    EXPECT_EQ(b->results("0-0", 10)->size(), 1u);
}

TEST(JobQueueTest, FailedAttemptsAreRetriedAndEndInDeadLetterWithTheirReasons) {
    RedisServer redis;
    auto q = worker(redis, "w");
    ASSERT_TRUE(q->submit("poison", R"({"source":"/in/bad.pdf"})"));
    ASSERT_TRUE(q->submit("good", "{}"));
    std::vector<std::string> order;
    for (int round = 0; round < 4; ++round) {
        auto got = q->next(50ms);
        ASSERT_TRUE(got && *got);
        order.push_back((*got)->jobId + "#" + std::to_string((*got)->attempt));
        if ((*got)->jobId == "good") {
            ASSERT_TRUE(q->complete(**got, JobResult{"ok", "", "{}"}));
        } else if ((*got)->attempt < 3) {
            ASSERT_TRUE(q->retry(**got, "kaputt " + std::to_string((*got)->attempt)));
        } else {
            ASSERT_TRUE(q->deadLetter(**got, "kaputt 3", "damaged", "/in/bad.pdf"));
        }
    }
    // The retried job went to the back: the good one was not held up.
    EXPECT_EQ(order, (std::vector<std::string>{"poison#1", "good#1", "poison#2", "poison#3"}));
    auto dead = q->deadJobs("0-0", 10);
    ASSERT_TRUE(dead);
    ASSERT_EQ(dead->size(), 1u);
    EXPECT_EQ((*dead)[0].jobId, "poison");
    EXPECT_EQ((*dead)[0].kind, "damaged");
    EXPECT_EQ((*dead)[0].attempts, 3);
    EXPECT_EQ(nlohmann::json::parse((*dead)[0].reasons),
              nlohmann::json({"Versuch 1: kaputt 1", "Versuch 2: kaputt 2", "Versuch 3: kaputt 3"}));
    auto status = q->status();
    EXPECT_EQ(status->dead, 1);
    EXPECT_EQ(status->done, 1);
    EXPECT_EQ(status->waiting, 0);
}

TEST(JobQueueTest, AHandedBackJobDoesNotCountAsAnAttempt) {
    RedisServer redis;
    auto q = worker(redis, "w");
    ASSERT_TRUE(q->submit("j", "{}"));
    auto got = q->next(50ms);
    ASSERT_TRUE(got && *got);
    ASSERT_TRUE(q->handBack(**got));
    auto again = q->next(50ms);
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->jobId, "j");
    EXPECT_EQ((*again)->attempt, 1);
}

TEST(JobQueueTest, OversizedJobsAreRefusedAndNamesAreFixedByTheFirstAttempt) {
    RedisServer redis;
    auto q = worker(redis, "w");
    auto big = q->submit("big", std::string(1001, 'x'));
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().text.find("zu groß"), std::string::npos);
    EXPECT_EQ(*q->fixNames("j", R"(["a.pdf"])"), R"(["a.pdf"])");
    EXPECT_EQ(*q->fixNames("j", R"(["b.pdf"])"), R"(["a.pdf"])");
}

TEST(JobQueueTest, PendingJobsOutliveARestartOfTheServer) {
    RedisServer redis;
    auto a = worker(redis, "a", 300ms);
    ASSERT_TRUE(a->submit("j1", "{}"));
    ASSERT_TRUE(a->submit("j2", "{}"));
    auto held = a->next(50ms);
    ASSERT_TRUE(held && *held);
    redis.restart();
    // The old connection fails once with a clear error (the worker retries);
    // the next command opens a new one.
    auto alive = a->keepAlive(**held);
    if (!alive) {
        EXPECT_NE(alive.error().text.find("nicht erreichbar"), std::string::npos) << alive.error().text;
        alive = a->keepAlive(**held);
    }
    ASSERT_TRUE(alive) << alive.error().text;
    EXPECT_TRUE(*alive);
    auto next = a->next(50ms);
    ASSERT_TRUE(next && *next);
    EXPECT_EQ((*next)->jobId, "j2");
    EXPECT_TRUE(*a->complete(**held, JobResult{"ok", "", "{}"}));
    EXPECT_TRUE(*a->complete(**next, JobResult{"ok", "", "{}"}));
    EXPECT_EQ(a->status()->done, 2);
}

TEST(JobQueueTest, AnUnreachableServerIsAClearError) {
    QueueOptions o;
    o.address.port = testing::freeLoopbackPort();
    o.connectTimeout = 500ms;
    auto q = JobQueue::connect(o, "w");
    ASSERT_FALSE(q);
    EXPECT_NE(q.error().text.find("nicht erreichbar"), std::string::npos) << q.error().text;
    EXPECT_NE(q.error().text.find(std::to_string(o.address.port)), std::string::npos) << q.error().text;
}

}  // namespace
}  // namespace zerlino::queue
