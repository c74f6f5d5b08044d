// The shared job queue: submitting document jobs, the worker that carries
// them out, and the queue's state. A queued job runs as a job of the window
// or the watcher does (planRun, executeRun), with the settings it was
// submitted with; its documents' names are fixed by its first attempt, so a
// job that is taken over after its worker died writes no document twice and
// none under a second name.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/internal/backend.h"
#include "app/internal/automation.h"
#include "app/queued_job.h"
#include "core/output/split_writer.h"
#include "core/util/user_message.h"
#include "queue/job_queue.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The password from the file the settings name: its first line.
Result<std::string> readPasswordFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return fail(ErrorKind::Access, "Kennwort-Datei der Warteschlange kann nicht gelesen werden: " + path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

Result<queue::QueueOptions> queueOptions(const AppConfig& settings) {
    if (settings.QueueUrl.empty())
        return fail(ErrorKind::InvalidInput, "Keine Warteschlange eingestellt (Einstellung queueUrl oder --queue)");
    queue::QueueOptions o;
    o.address = ZR_TRY(queue::parseQueueUrl(settings.QueueUrl));
    if (!settings.QueuePasswordFile.empty()) o.password = ZR_TRY(readPasswordFile(settings.QueuePasswordFile));
    o.lease = std::chrono::seconds(settings.QueueLeaseSeconds);
    o.maxAttempts = settings.QueueMaxAttempts;
    return o;
}

std::string hostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

// Waits up to `delay`, less when `token` is cancelled meanwhile.
void pause(const CancelToken& token, std::chrono::milliseconds delay) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!token.cancelled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
}

// Growing waits between tries at an unreachable queue: 1, 2, 4, ... 30 s.
class Backoff {
public:
    std::chrono::seconds next() {
        auto d = delay_;
        delay_ = std::min(delay_ * 2, std::chrono::seconds(30));
        return d;
    }
    void reset() { delay_ = 1s; }

private:
    std::chrono::seconds delay_{1};
};

// Renews the claim on the job in hand while it runs, on a connection of its
// own. A claim found lost (another worker took the job over) cancels the run.
class KeepAlive {
public:
    KeepAlive(const queue::QueueOptions& options, const std::string& consumer, const queue::Delivery& job,
              std::shared_ptr<CancelSource> lost)
        : thread_([this, options, consumer, job, lost] { run(options, consumer, job, *lost); }) {}
    ~KeepAlive() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run(const queue::QueueOptions& options, const std::string& consumer, const queue::Delivery& job,
             CancelSource& lost) {
        std::unique_ptr<queue::JobQueue> q;
        const auto every = std::max<std::chrono::milliseconds>(options.lease / 4, 250ms);
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, every, [this] { return done_; })) {
            lock.unlock();
            if (!q) {
                if (auto made = queue::JobQueue::connect(options, consumer)) q = std::move(*made);
            }
            // An unreachable queue is no reason to stop the job: its result
            // is stored once the queue is back.
            if (q) {
                auto alive = q->keepAlive(job);
                if (alive && !*alive) lost.cancel();
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// A worker's connection to the queue. A try that fails because the queue is
// away is said as an error line and repeated after a growing wait; the worker
// never drops the job in hand for it.
class WorkerLink {
public:
    WorkerLink(queue::QueueOptions options, std::string consumer, CancelToken stop, CancelToken handBack,
               std::function<void(const std::string&)> error)
        : options_(std::move(options)), consumer_(std::move(consumer)), stop_(std::move(stop)),
          handBack_(std::move(handBack)), error_(std::move(error)) {}

    const queue::QueueOptions& options() const { return options_; }

    // Connects, waiting for an unreachable queue. False when told to stop
    // first; an error when the queue refuses the worker's password.
    Result<bool> connect() {
        while (!q_ && !stop_.cancelled() && !handBack_.cancelled()) {
            auto made = queue::JobQueue::connect(options_, consumer_);
            if (made) q_ = std::move(*made);
            else if (made.error().is(ErrorKind::Access)) return std::unexpected(made.error());
            else unreachable(made.error());
        }
        backoff_.reset();
        return q_ != nullptr;
    }

    // The next job, waiting up to two seconds; none meanwhile or while the
    // queue is away.
    std::optional<queue::Delivery> next() {
        auto got = q_->next(std::chrono::seconds(2));
        if (!got) {
            unreachable(got.error());
            return std::nullopt;
        }
        backoff_.reset();
        return *got;
    }

    // The job of `delivery`, or none when it goes to dead letter unread: too
    // large, not a job this version reads, or out of attempts.
    std::optional<QueuedJob> accepted(const queue::Delivery& delivery) {
        if (delivery.payload.size() > options_.maxJobBytes) {
            deadLetter(delivery,
                       "Auftrag zu groß (" + std::to_string(delivery.payload.size()) + " Bytes, höchstens " +
                           std::to_string(options_.maxJobBytes) + ")",
                       "invalid-job", "");
            return std::nullopt;
        }
        auto queued = readQueuedJob(delivery.payload);
        if (!queued) {
            deadLetter(delivery, queued.error().text, "invalid-job", "");
            return std::nullopt;
        }
        if (delivery.attempt > options_.maxAttempts) {
            deadLetter(delivery, "nach " + std::to_string(delivery.attempt - 1) + " Versuchen aufgegeben", "attempts",
                       queued->source);
            return std::nullopt;
        }
        return std::move(*queued);
    }

    // A step that ends a job, tried until the queue takes it. Given up only
    // when the worker is told to hand back; the job then stays with the
    // queue, which gives it to another worker after the lease.
    bool persist(const std::function<Result<>(queue::JobQueue&)>& step) {
        backoff_.reset();
        while (true) {
            auto done = step(*q_);
            if (done) return true;
            if (handBack_.cancelled()) return false;
            unreachable(done.error());
        }
    }

    void deadLetter(const queue::Delivery& delivery, const std::string& reason, const std::string& kind,
                    const std::string& source) {
        error_("Auftrag " + delivery.jobId + " abgelegt (fehlgeschlagen): " + reason);
        persist([&](queue::JobQueue& q) { return q.deadLetter(delivery, reason, kind, source); });
    }

private:
    void unreachable(const Error& e) {
        auto wait = backoff_.next();
        error_(e.text + " – neuer Versuch in " + std::to_string(wait.count()) + " s");
        pause(stop_.orWhen(handBack_), wait);
    }

    queue::QueueOptions options_;
    std::string consumer_;
    CancelToken stop_, handBack_;
    std::function<void(const std::string&)> error_;
    Backoff backoff_;
    std::unique_ptr<queue::JobQueue> q_;
};

// How a job's run ended: an error before or instead of the writing, or the
// writing's report.
struct JobRun {
    std::optional<Error> failure;
    std::optional<RunReport> report;
    bool cancelled() const {
        return (failure && failure->is(ErrorKind::Cancelled)) || (report && report->cancelled());
    }
};

// Plans the job, fixes its documents' names with the queue (the first
// attempt's names stand), and writes them.
JobRun runWithFixedNames(DocumentRuns& runs, const DocumentJob& job, const SplitEnvironment& env,
                         const queue::Delivery& delivery, WorkerLink& link) {
    auto plan = runs.planRun(job);
    if (!plan) return {plan.error().error, std::nullopt};
    // The names of the job's documents: the first attempt's.
    auto names = PlanSplitNames(job.source, job.outputFolder, plan->documents, env);
    if (!names) return {names.error(), std::nullopt};
    std::string fixedText;
    const bool fixed = link.persist([&](queue::JobQueue& q) -> Result<> {
        fixedText = ZR_TRY(q.fixNames(delivery.jobId, nlohmann::json(*names).dump()));
        return {};
    });
    if (!fixed) return {Error(ErrorKind::Cancelled, kCancelledText), std::nullopt};
    plan->names = nlohmann::json::parse(fixedText).get<std::vector<std::string>>();
    return {std::nullopt, runs.executeRun(*plan)};
}

// Tells the queue how a job that was not cancelled ended: completed with its
// report, or failed (retried, or to dead letter after its last attempt).
void settleJob(Backend& events, WorkerLink& link, const queue::Delivery& delivery, const std::string& source,
               const JobRun& run) {
    const std::optional<RunReport>& report = run.report;
    if (report && !report->runFailed() && report->failed() == 0) {
        nlohmann::json reportJson = *report;
        queue::JobResult result{report->clean() ? "ok" : "warnings", source, reportJson.dump()};
        bool first = false;
        if (link.persist([&](queue::JobQueue& q) -> Result<> {
                first = ZR_TRY(q.complete(delivery, result));
                return {};
            }))
            events.emitLog("Auftrag " + delivery.jobId + " erledigt: " + report->summary() +
                    (first ? "" : " (bereits von einem früheren Versuch gemeldet)"));
        return;
    }
    const Error why = run.failure ? *run.failure : report->runFailed() ? report->failure() : [&] {
        for (const DocumentOutcome& d : report->documents)
            if (d.error) return *d.error;
        return Error(report->summary());
    }();
    const std::string reason = report ? report->summary() + ": " + userMessageLine(why) : userMessageLine(why);
    const int64_t maxAttempts = link.options().maxAttempts;
    if (delivery.attempt >= maxAttempts) {
        link.deadLetter(delivery, reason, kindName(why.kind), source);
    } else {
        events.emitError("Auftrag " + delivery.jobId + " fehlgeschlagen (Versuch " + std::to_string(delivery.attempt) +
                  " von " + std::to_string(maxAttempts) + "): " + reason);
        link.persist([&](queue::JobQueue& q) { return q.retry(delivery, reason); });
    }
}

}  // namespace

std::function<Result<std::string>(const DocumentJob&)> Automation::queueSubmitter(const AppConfig& settings) {
    struct Connection {
        std::mutex mutex;
        std::unique_ptr<queue::JobQueue> queue;
    };
    auto options = queueOptions(settings);
    auto conn = std::make_shared<Connection>();
    return [this, options, conn](const DocumentJob& job) -> Result<std::string> {
        if (!options) return std::unexpected(options.error());
        QueuedJob queued;
        queued.id = newJobId();
        std::error_code ec;
        queued.source = fs::absolute(job.source, ec).lexically_normal().string();
        queued.outputFolder = fs::absolute(job.outputFolder, ec).lexically_normal().string();
        queued.mode = job.mode;
        queued.pagesPerDocument = job.pagesPerDocument;
        queued.searchWords = job.searchWords;
        queued.settings = job.settings;
        queued.submittedBy = hostName();
        const std::string text = ZR_TRY(queuedJobText(queued));
        std::lock_guard lock(conn->mutex);
        // The watcher's file is not given up while the queue is away.
        Backoff backoff;
        while (true) {
            if (!conn->queue) {
                auto made = queue::JobQueue::connect(*options, "submitter-" + queue::defaultConsumerName());
                if (made) conn->queue = std::move(*made);
            }
            if (conn->queue) {
                auto added = conn->queue->submit(queued.id, text);
                if (added) return queued.id;
                if (added.error().is(ErrorKind::InvalidInput)) return std::unexpected(added.error());
                conn->queue.reset();
            }
            if (job.cancel.cancelled()) return fail(ErrorKind::Cancelled, kCancelledText);
            auto wait = backoff.next();
            backend_.emitLog("Warteschlange " + options->address.text() + " nicht erreichbar – neuer Versuch in " +
                    std::to_string(wait.count()) + " s");
            pause(job.cancel, wait);
        }
    };
}

Result<std::vector<std::string>> Automation::submitToQueue(const std::vector<std::string>& sources, const std::string& mode,
                                                    int64_t pagesPerDocument, const std::string& searchWords) {
    DocumentJob job = runs_.documentJob();
    if (job.settingsError) return failWrapped("Konfiguration konnte nicht geladen werden", *job.settingsError);
    const queue::QueueOptions options = ZR_TRY(queueOptions(job.settings));
    if (job.settings.DefaultOutputFolder.empty())
        return fail("Kein Standard-Ausgabeordner in den Einstellungen festgelegt");
    auto q = ZR_TRY(queue::JobQueue::connect(options, "submitter-" + queue::defaultConsumerName()));
    std::vector<std::string> ids;
    for (const std::string& source : sources) {
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            backend_.emitError("Datei nicht gefunden: " + source);
            ids.emplace_back();
            continue;
        }
        QueuedJob queued;
        queued.id = newJobId();
        queued.source = fs::absolute(source, ec).lexically_normal().string();
        queued.outputFolder = fs::absolute(job.settings.DefaultOutputFolder, ec).lexically_normal().string();
        queued.mode = mode;
        queued.pagesPerDocument = pagesPerDocument;
        queued.searchWords = searchWords;
        queued.settings = job.settings;
        queued.submittedBy = hostName();
        const std::string text = ZR_TRY(queuedJobText(queued));
        ZR_TRY_VOID(q->submit(queued.id, text));
        ids.push_back(queued.id);
    }
    return ids;
}

Result<> Automation::runQueueWorker(const CancelToken& stop, const CancelToken& handBack) {
    DocumentJob own = runs_.documentJob();
    if (own.settingsError) return failWrapped("Konfiguration konnte nicht geladen werden", *own.settingsError);
    const queue::QueueOptions options = ZR_TRY(queueOptions(own.settings));
    const std::string consumer = queue::defaultConsumerName();
    WorkerLink link(options, consumer, stop, handBack, [this](const std::string& line) { backend_.emitError(line); });
    if (!ZR_TRY(link.connect())) return {};
    backend_.emitLog("Worker " + consumer + " arbeitet für die Warteschlange " + options.address.text());

    while (!stop.cancelled() && !handBack.cancelled()) {
        const std::optional<queue::Delivery> delivery = link.next();
        if (!delivery) continue;
        const std::optional<QueuedJob> queued = link.accepted(*delivery);
        if (!queued) continue;
        backend_.emitLog("Auftrag " + delivery->jobId + " (Versuch " + std::to_string(delivery->attempt) +
                (delivery->takenOver ? ", übernommen" : "") + "): " + queued->source);

        auto lost = std::make_shared<CancelSource>();
        DocumentJob job = runs_.documentJob(LoadResult{queued->settings, std::nullopt, {}});
        job.source = queued->source;
        job.outputFolder = queued->outputFolder;
        job.mode = queued->mode;
        job.pagesPerDocument = queued->pagesPerDocument;
        job.searchWords = queued->searchWords;
        job.paths = PathCheck::BeforeAnalysis;
        job.cancel = job.cancel.orWhen(handBack).orWhen(lost->token());

        JobRun run;
        {
            KeepAlive alive(options, consumer, *delivery, lost);
            run = runWithFixedNames(runs_, job, runs_.splitEnvironment(job), *delivery, link);
        }
        if (run.cancelled()) {
            if (lost->cancelled() && !handBack.cancelled()) {
                backend_.emitLog("Auftrag " + delivery->jobId + " wurde von einem anderen Worker übernommen");
                continue;
            }
            if (link.persist([&](queue::JobQueue& q) { return q.handBack(*delivery); }))
                backend_.emitLog("Auftrag " + delivery->jobId + " an die Warteschlange zurückgegeben");
            break;
        }
        settleJob(backend_, link, *delivery, job.source, run);
    }
    backend_.emitLog("Worker " + consumer + " beendet.");
    return {};
}

Result<nlohmann::json> Automation::GetQueueStatus() {
    const AppConfig settings = ZR_TRY(backend_.loadSettings());
    const queue::QueueOptions options = ZR_TRY(queueOptions(settings));
    auto q = ZR_TRY(queue::JobQueue::connect(options, "status-" + queue::defaultConsumerName()));
    const queue::QueueStatus s = ZR_TRY(q->status());
    nlohmann::json running = nlohmann::json::array();
    for (const queue::RunningJob& r : s.running)
        running.push_back({{"worker", r.worker},
                           {"source", r.source},
                           {"jobId", r.jobId},
                           {"idleSeconds", r.idleMs / 1000},
                           {"deliveries", r.deliveries}});
    nlohmann::json dead = nlohmann::json::array();
    for (const queue::DeadJob& d : s.lastDead) {
        nlohmann::json reasons = nlohmann::json::array();
        try {
            reasons = nlohmann::json::parse(d.reasons);
        } catch (const nlohmann::json::exception&) {
        }
        dead.push_back({{"jobId", d.jobId},
                        {"source", d.source},
                        {"kind", d.kind},
                        {"reasons", reasons},
                        {"attempts", d.attempts}});
    }
    return nlohmann::json{{"url", options.address.text()},
                          {"waiting", s.waiting},
                          {"running", running},
                          {"done", s.done},
                          {"dead", s.dead},
                          {"lastDead", dead}};
}

Result<nlohmann::json> Automation::queueResults(const std::string& after, int64_t count) {
    const AppConfig settings = ZR_TRY(backend_.loadSettings());
    const queue::QueueOptions options = ZR_TRY(queueOptions(settings));
    auto q = ZR_TRY(queue::JobQueue::connect(options, "status-" + queue::defaultConsumerName()));
    const size_t n = static_cast<size_t>(std::max<int64_t>(count, 1));
    nlohmann::json out{{"results", nlohmann::json::array()}, {"dead", nlohmann::json::array()}};
    for (const queue::StoredResult& r : ZR_TRY(q->results(after, n)))
        out["results"].push_back({{"entry", r.entry},
                                  {"jobId", r.jobId},
                                  {"worker", r.worker},
                                  {"status", r.status},
                                  {"source", r.source},
                                  {"report", nlohmann::json::parse(r.report, nullptr, false)}});
    for (const queue::DeadJob& d : ZR_TRY(q->deadJobs("0-0", 100000)))
        out["dead"].push_back({{"jobId", d.jobId},
                               {"source", d.source},
                               {"kind", d.kind},
                               {"reasons", nlohmann::json::parse(d.reasons, nullptr, false)},
                               {"attempts", d.attempts}});
    return out;
}

}  // namespace zerlino
