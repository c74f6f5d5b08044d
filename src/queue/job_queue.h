#pragma once
// The job queue that several machines share: a Redis stream of jobs read by
// a consumer group, a stream of results, a dead-letter stream, all under one
// key prefix. A job is an opaque JSON text here (App fills and reads it); the
// queue only knows its id.
//
// A worker takes a job (stale jobs of workers that stopped answering first,
// after their lease ran out, then new ones), keeps its claim alive while it
// runs, and ends it in exactly one way: completed (its report stored on the
// results stream and the job acknowledged in one step), put back for another
// attempt, handed back without counting, or moved to the dead-letter stream.
// Every attempt is counted when it starts, so a job that kills its worker
// every time also ends in dead letter.
//
// Keys (prefix "zerlino"): <p>:jobs (stream, group "workers"), <p>:results,
// <p>:dead (streams), <p>:attempts (hash job id -> attempts started),
// <p>:reasons:<id> (list of the failed attempts' reasons), <p>:done:<id>
// (the result's entry, kept a week), <p>:names:<id> (the job's fixed
// document names), <p>:count:done and <p>:count:dead (counters).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/error.h"

namespace zerlino::queue {

// Where the queue is: redis://host[:port][/db]. A password in the address
// is refused (it would show up in process lists and logs); it comes from a
// file or the settings instead.
struct QueueAddress {
    std::string host = "127.0.0.1";
    int port = 6379;
    int db = 0;
    std::string user;  // ACL user, empty: the default user

    std::string text() const;  // redis://host:port/db, never with a password
};
Result<QueueAddress> parseQueueUrl(const std::string& url);

struct QueueOptions {
    QueueAddress address;
    std::string password;  // empty: none
    std::string prefix = "zerlino";
    // How long a job may go without a sign of life from its worker before
    // another worker takes it over.
    std::chrono::milliseconds lease{60000};
    int64_t maxAttempts = 3;
    // The largest job text accepted (submit refuses, workers dead-letter).
    size_t maxJobBytes = 256 * 1024;
    std::chrono::milliseconds connectTimeout{5000};
};

// A job in a worker's hand.
struct Delivery {
    std::string entry;    // the stream entry id
    std::string jobId;    // the job's own id (the entry id when it has none)
    std::string payload;  // the job text
    int64_t attempt = 0;  // this attempt's number, from 1
    bool takenOver = false;  // claimed from a worker whose lease ran out
};

// One job being worked on, for the status view.
struct RunningJob {
    std::string entry;
    std::string jobId;
    std::string worker;
    std::string source;
    int64_t idleMs = 0;
    int64_t deliveries = 0;
};

struct DeadJob {
    std::string jobId;
    std::string source;
    std::string kind;
    std::string reasons;  // JSON array of texts
    int64_t attempts = 0;
};

struct QueueStatus {
    int64_t waiting = 0;  // not taken by any worker yet
    std::vector<RunningJob> running;
    int64_t done = 0;
    int64_t dead = 0;
    std::vector<DeadJob> lastDead;  // the newest few
};

// What complete() stores on the results stream.
struct JobResult {
    std::string status;  // "ok", "partial"
    std::string source;
    std::string report;  // the run's report as JSON
};

// One result from the results stream.
struct StoredResult {
    std::string entry;
    std::string jobId;
    std::string worker;
    std::string status;
    std::string source;
    std::string report;
};

class JobQueue {
public:
    // Connects (once; the caller retries) and makes the consumer group when
    // it is missing. `consumer` names this worker in the group.
    static Result<std::unique_ptr<JobQueue>> connect(const QueueOptions& options, std::string consumer);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    const QueueOptions& options() const { return options_; }
    const std::string& consumer() const { return consumer_; }

    // Connects again after a lost connection.
    Result<> reconnect();

    // Adds a job; refused when larger than maxJobBytes. Returns the entry id.
    Result<std::string> submit(const std::string& jobId, const std::string& payload);

    // The next job for this worker: one whose worker's lease ran out, else a
    // new one, waiting up to `block` for one. None when there was none.
    Result<std::optional<Delivery>> next(std::chrono::milliseconds block);

    // Renews the claim; false when this worker holds it no longer (another
    // took it over, or it was finished elsewhere).
    Result<bool> keepAlive(const Delivery& job);

    // Stores the result and acknowledges the job in one step; false when the
    // job had been completed already (by an earlier attempt), and then only
    // acknowledges.
    Result<bool> complete(const Delivery& job, const JobResult& result);
    // The attempt failed: its reason is kept and the job queued again.
    Result<> retry(const Delivery& job, const std::string& reason);
    // The job goes back without counting this attempt (the worker stops).
    Result<> handBack(const Delivery& job);
    // The job goes to the dead-letter stream with the reasons of all its
    // attempts (this one's last) and the error kind.
    Result<> deadLetter(const Delivery& job, const std::string& reason, const std::string& kind,
                        const std::string& source);

    // The names an earlier attempt fixed for the job's documents, or these
    // (`names`, JSON) when none were fixed yet: what the job's attempts all use.
    Result<std::string> fixNames(const std::string& jobId, const std::string& names);

    Result<QueueStatus> status(size_t deadShown = 10);
    // Results stored after entry `after` ("0-0": all), at most `count`.
    Result<std::vector<StoredResult>> results(const std::string& after, size_t count);
    // The dead-letter stream's entries after `after`, at most `count`.
    Result<std::vector<DeadJob>> deadJobs(const std::string& after, size_t count);

private:
    JobQueue(QueueOptions options, std::string consumer);
    class Connection;
    std::unique_ptr<Connection> conn_;
    QueueOptions options_;
    std::string consumer_;
    std::string key(const std::string& name) const { return options_.prefix + ":" + name; }
};

// The consumer name of this process: "<host>-<pid>-<random>".
std::string defaultConsumerName();

}  // namespace zerlino::queue
