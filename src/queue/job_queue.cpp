#include "queue/job_queue.h"

#include <hiredis/hiredis.h>
#include <unistd.h>

#include <charconv>
#include <random>

#include <nlohmann/json.hpp>

namespace zerlino::queue {

namespace {

constexpr const char* kGroup = "workers";
// Results and dead jobs kept on their streams (about; Redis trims in whole nodes).
constexpr const char* kResultsKept = "100000";
constexpr const char* kDoneKeptSeconds = "604800";

// A reply copied out of hiredis, so no reply object outlives its call.
struct Reply {
    enum Type { Nil, String, Integer, Array, Status, Failure } type = Nil;
    std::string str;
    long long integer = 0;
    std::vector<Reply> items;

    bool isNil() const { return type == Nil; }
    const Reply& at(size_t i) const {
        static const Reply nil;
        return i < items.size() ? items[i] : nil;
    }
};

Reply copyReply(const redisReply* r) {
    Reply out;
    if (!r) return out;
    switch (r->type) {
    case REDIS_REPLY_STRING:
        out.type = Reply::String;
        out.str.assign(r->str, r->len);
        break;
    case REDIS_REPLY_STATUS:
        out.type = Reply::Status;
        out.str.assign(r->str, r->len);
        break;
    case REDIS_REPLY_ERROR:
        out.type = Reply::Failure;
        out.str.assign(r->str, r->len);
        break;
    case REDIS_REPLY_INTEGER:
        out.type = Reply::Integer;
        out.integer = r->integer;
        break;
    case REDIS_REPLY_ARRAY:
        out.type = Reply::Array;
        for (size_t i = 0; i < r->elements; ++i) out.items.push_back(copyReply(r->element[i]));
        break;
    default:
        break;
    }
    return out;
}

int64_t toInt(const std::string& s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The field/value list of a stream entry as a map.
std::map<std::string, std::string> fieldsOf(const Reply& list) {
    std::map<std::string, std::string> fields;
    for (size_t i = 0; i + 1 < list.items.size(); i += 2) fields[list.items[i].str] = list.items[i + 1].str;
    return fields;
}

// Finishing steps, each one script so that no other client sees half of it.

// KEYS: jobs, results, done marker, attempts, reasons, done counter.
// ARGV: group, entry, worker, job id, status, report, source, results kept, done kept.
constexpr const char* kCompleteScript = R"(
if redis.call('EXISTS', KEYS[3]) == 1 then
  redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
  redis.call('XDEL', KEYS[1], ARGV[2])
  return 0
end
local rid = redis.call('XADD', KEYS[2], 'MAXLEN', '~', ARGV[8], '*', 'id', ARGV[4], 'worker', ARGV[3],
                       'status', ARGV[5], 'source', ARGV[7], 'report', ARGV[6])
redis.call('SET', KEYS[3], rid, 'EX', ARGV[9])
redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
redis.call('XDEL', KEYS[1], ARGV[2])
redis.call('HDEL', KEYS[4], ARGV[4])
redis.call('DEL', KEYS[5])
redis.call('INCR', KEYS[6])
return 1
)";

// KEYS: jobs, reasons, attempts. ARGV: group, entry, job id, payload, reason (empty: none), attempt change.
constexpr const char* kRequeueScript = R"(
if ARGV[5] ~= '' then redis.call('RPUSH', KEYS[2], ARGV[5]) end
if ARGV[6] ~= '0' then redis.call('HINCRBY', KEYS[3], ARGV[3], ARGV[6]) end
redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
redis.call('XDEL', KEYS[1], ARGV[2])
return redis.call('XADD', KEYS[1], '*', 'id', ARGV[3], 'job', ARGV[4])
)";

// KEYS: jobs, dead, reasons, attempts, dead counter.
// ARGV: group, entry, job id, payload, reason, kind, source, attempts, kept.
constexpr const char* kDeadScript = R"(
redis.call('RPUSH', KEYS[3], ARGV[5])
local reasons = redis.call('LRANGE', KEYS[3], 0, -1)
redis.call('XADD', KEYS[2], 'MAXLEN', '~', ARGV[9], '*', 'id', ARGV[3], 'job', ARGV[4], 'kind', ARGV[6],
           'source', ARGV[7], 'attempts', ARGV[8], 'reasons', cjson.encode(reasons))
redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
redis.call('XDEL', KEYS[1], ARGV[2])
redis.call('HDEL', KEYS[4], ARGV[3])
redis.call('DEL', KEYS[3])
redis.call('INCR', KEYS[5])
return 1
)";

// KEYS: jobs. ARGV: group, entry, worker. Renews the claim only when it is still this worker's.
constexpr const char* kKeepAliveScript = R"(
local p = redis.call('XPENDING', KEYS[1], ARGV[1], ARGV[2], ARGV[2], 1)
if #p == 0 or p[1][2] ~= ARGV[3] then return 0 end
redis.call('XCLAIM', KEYS[1], ARGV[1], ARGV[3], 0, ARGV[2], 'JUSTID')
return 1
)";

}  // namespace

std::string QueueAddress::text() const {
    std::string t = "redis://";
    if (!user.empty()) t += user + "@";
    return t + host + ":" + std::to_string(port) + "/" + std::to_string(db);
}

Result<QueueAddress> parseQueueUrl(const std::string& url) {
    const std::string scheme = "redis://";
    auto refuse = [&](const std::string& why) {
        return fail(ErrorKind::InvalidInput, "Ungültige Adresse der Warteschlange (" + why +
                                                 "); erwartet: redis://Rechner[:Port][/Datenbank]");
    };
    if (url.rfind(scheme, 0) != 0) return refuse("sie beginnt nicht mit redis://");
    std::string rest = url.substr(scheme.size());
    QueueAddress a;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The password never travels in the address: not on a command line,
        // not in a log line that quotes the address.
        if (userinfo.find(':') != std::string::npos)
            return fail(ErrorKind::InvalidInput,
                        "Die Adresse der Warteschlange darf kein Kennwort enthalten; das Kennwort kommt aus einer "
                        "Datei (Einstellung queuePasswordFile oder --password-file)");
        a.user = userinfo;
    }
    std::string hostPort = rest;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        hostPort = rest.substr(0, slash);
        std::string db = rest.substr(slash + 1);
        if (!db.empty()) {
            int v = -1;
            auto [p, ec] = std::from_chars(db.data(), db.data() + db.size(), v);
            if (ec != std::errc() || p != db.data() + db.size() || v < 0) return refuse("Datenbank " + db);
            a.db = v;
        }
    }
    std::string host = hostPort;
    if (auto colon = hostPort.rfind(':'); colon != std::string::npos && hostPort.find(']') == std::string::npos) {
        host = hostPort.substr(0, colon);
        std::string port = hostPort.substr(colon + 1);
        int v = 0;
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
        if (ec != std::errc() || p != port.data() + port.size() || v < 1 || v > 65535) return refuse("Port " + port);
        a.port = v;
    }
    if (host.empty()) return refuse("kein Rechner");
    a.host = host;
    return a;
}

std::string defaultConsumerName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::random_device rd;
    char tail[9];
    std::snprintf(tail, sizeof tail, "%08x", rd());
    return std::string(host[0] ? host : "worker") + "-" + std::to_string(::getpid()) + "-" + tail;
}

class JobQueue::Connection {
public:
    explicit Connection(const QueueOptions& options) : options_(options) {}
    ~Connection() { close(); }

    void close() {
        if (ctx_) redisFree(ctx_);
        ctx_ = nullptr;
    }

    Error unreachable(const std::string& why) const {
        return Error(ErrorKind::Internal,
                     "Warteschlange " + options_.address.text() + " nicht erreichbar: " + why);
    }

    Result<> open() {
        close();
        timeval tv{};
        tv.tv_sec = options_.connectTimeout.count() / 1000;
        tv.tv_usec = (options_.connectTimeout.count() % 1000) * 1000;
        ctx_ = redisConnectWithTimeout(options_.address.host.c_str(), options_.address.port, tv);
        if (!ctx_) return std::unexpected(unreachable("keine Verbindung möglich"));
        if (ctx_->err) {
            Error e = unreachable(ctx_->errstr);
            close();
            return std::unexpected(e);
        }
        // Commands that block (XREADGROUP) wait less than this.
        timeval rw{};
        rw.tv_sec = 30;
        redisSetTimeout(ctx_, rw);
        if (!options_.password.empty()) {
            std::vector<std::string> auth{"AUTH"};
            if (!options_.address.user.empty()) auth.push_back(options_.address.user);
            auth.push_back(options_.password);
            auto r = raw(auth);
            if (!r) return std::unexpected(r.error());
            // The server's answer names no password; it is passed on as it is.
            if (r->type == Reply::Failure)
                return fail(ErrorKind::Access, "Anmeldung an der Warteschlange abgelehnt: " + r->str);
        }
        if (options_.address.db != 0) {
            auto r = raw({"SELECT", std::to_string(options_.address.db)});
            if (!r) return std::unexpected(r.error());
            if (r->type == Reply::Failure) return fail("Warteschlange: " + r->str);
        }
        return {};
    }

    // One command; a broken connection is opened again first. A Redis error
    // reply is an error with its text.
    Result<Reply> command(const std::vector<std::string>& args) {
        if (!ctx_ || ctx_->err) ZR_TRY_VOID(open());
        Reply r = ZR_TRY(raw(args));
        if (r.type == Reply::Failure) return fail("Warteschlange: " + r.str);
        return r;
    }

private:
    Result<Reply> raw(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(ctx_, static_cast<int>(args.size()), argv.data(), lens.data()));
        if (!r) {
            Error e = unreachable(ctx_->err ? ctx_->errstr : "Verbindung verloren");
            close();
            return std::unexpected(e);
        }
        Reply out = copyReply(r);
        freeReplyObject(r);
        return out;
    }

    const QueueOptions& options_;
    redisContext* ctx_ = nullptr;
};

JobQueue::JobQueue(QueueOptions options, std::string consumer)
    : options_(std::move(options)), consumer_(std::move(consumer)) {
    conn_ = std::make_unique<Connection>(options_);
}

JobQueue::~JobQueue() = default;

Result<std::unique_ptr<JobQueue>> JobQueue::connect(const QueueOptions& options, std::string consumer) {
    std::unique_ptr<JobQueue> q(new JobQueue(options, std::move(consumer)));
    ZR_TRY_VOID(q->reconnect());
    return q;
}

Result<> JobQueue::reconnect() {
    ZR_TRY_VOID(conn_->open());
    // From the stream's start, so jobs submitted before any worker came are taken too.
    auto made = conn_->command({"XGROUP", "CREATE", key("jobs"), kGroup, "0", "MKSTREAM"});
    if (!made && made.error().text.find("BUSYGROUP") == std::string::npos) return std::unexpected(made.error());
    return {};
}

Result<std::string> JobQueue::submit(const std::string& jobId, const std::string& payload) {
    if (payload.size() > options_.maxJobBytes)
        return fail(ErrorKind::InvalidInput, "Auftrag zu groß (" + std::to_string(payload.size()) +
                                                 " Bytes, höchstens " + std::to_string(options_.maxJobBytes) + ")");
    Reply r = ZR_TRY(conn_->command({"XADD", key("jobs"), "*", "id", jobId, "job", payload}));
    return r.str;
}

Result<std::optional<Delivery>> JobQueue::next(std::chrono::milliseconds block) {
    auto deliver = [&](const Reply& entry, bool takenOver) -> Result<std::optional<Delivery>> {
        Delivery d;
        d.entry = entry.at(0).str;
        auto fields = fieldsOf(entry.at(1));
        d.jobId = fields.count("id") && !fields["id"].empty() ? fields["id"] : d.entry;
        d.payload = fields["job"];
        d.takenOver = takenOver;
        Reply n = ZR_TRY(conn_->command({"HINCRBY", key("attempts"), d.jobId, "1"}));
        d.attempt = n.integer;
        if (takenOver)
            ZR_TRY_VOID(conn_->command({"RPUSH", key("reasons:" + d.jobId),
                                        "Versuch " + std::to_string(d.attempt - 1) +
                                            " nicht abgeschlossen: der Worker gab kein Lebenszeichen mehr"}));
        return d;
    };

    // A job whose worker stopped answering comes before new ones.
    auto claimed = conn_->command({"XAUTOCLAIM", key("jobs"), kGroup, consumer_,
                                   std::to_string(options_.lease.count()), "0-0", "COUNT", "1"});
    if (!claimed && claimed.error().text.find("NOGROUP") != std::string::npos) {
        // A server that lost its data (no append-only file): the group is made again.
        ZR_TRY_VOID(reconnect());
        return std::optional<Delivery>();
    }
    if (!claimed) return std::unexpected(claimed.error());
    for (const Reply& entry : claimed->at(1).items)
        if (!entry.at(1).isNil()) return deliver(entry, true);

    auto read = conn_->command({"XREADGROUP", "GROUP", kGroup, consumer_, "COUNT", "1", "BLOCK",
                                std::to_string(block.count()), "STREAMS", key("jobs"), ">"});
    if (!read) return std::unexpected(read.error());
    if (read->isNil()) return std::optional<Delivery>();
    const Reply& entries = read->at(0).at(1);
    if (entries.items.empty()) return std::optional<Delivery>();
    return deliver(entries.at(0), false);
}

Result<bool> JobQueue::keepAlive(const Delivery& job) {
    Reply r = ZR_TRY(conn_->command({"EVAL", kKeepAliveScript, "1", key("jobs"), kGroup, job.entry, consumer_}));
    return r.integer == 1;
}

Result<bool> JobQueue::complete(const Delivery& job, const JobResult& result) {
    Reply r = ZR_TRY(conn_->command({"EVAL", kCompleteScript, "6", key("jobs"), key("results"),
                                     key("done:" + job.jobId), key("attempts"), key("reasons:" + job.jobId),
                                     key("count:done"), kGroup, job.entry, consumer_, job.jobId, result.status,
                                     result.report, result.source, kResultsKept, kDoneKeptSeconds}));
    return r.integer == 1;
}

Result<> JobQueue::retry(const Delivery& job, const std::string& reason) {
    ZR_TRY_VOID(conn_->command({"EVAL", kRequeueScript, "3", key("jobs"), key("reasons:" + job.jobId),
                                key("attempts"), kGroup, job.entry, job.jobId, job.payload,
                                "Versuch " + std::to_string(job.attempt) + ": " + reason, "0"}));
    return {};
}

Result<> JobQueue::handBack(const Delivery& job) {
    ZR_TRY_VOID(conn_->command({"EVAL", kRequeueScript, "3", key("jobs"), key("reasons:" + job.jobId),
                                key("attempts"), kGroup, job.entry, job.jobId, job.payload, "", "-1"}));
    return {};
}

Result<> JobQueue::deadLetter(const Delivery& job, const std::string& reason, const std::string& kind,
                              const std::string& source) {
    ZR_TRY_VOID(conn_->command({"EVAL", kDeadScript, "5", key("jobs"), key("dead"), key("reasons:" + job.jobId),
                                key("attempts"), key("count:dead"), kGroup, job.entry, job.jobId, job.payload,
                                "Versuch " + std::to_string(job.attempt) + ": " + reason, kind, source,
                                std::to_string(job.attempt), kResultsKept}));
    return {};
}

Result<std::string> JobQueue::fixNames(const std::string& jobId, const std::string& names) {
    const std::string k = key("names:" + jobId);
    ZR_TRY_VOID(conn_->command({"SET", k, names, "NX", "EX", kDoneKeptSeconds}));
    Reply r = ZR_TRY(conn_->command({"GET", k}));
    return r.isNil() ? names : r.str;
}

Result<QueueStatus> JobQueue::status(size_t deadShown) {
    QueueStatus s;
    Reply len = ZR_TRY(conn_->command({"XLEN", key("jobs")}));
    Reply pending = ZR_TRY(conn_->command({"XPENDING", key("jobs"), kGroup, "-", "+", "1000"}));
    for (const Reply& p : pending.items) {
        RunningJob job;
        job.entry = p.at(0).str;
        job.worker = p.at(1).str;
        job.idleMs = p.at(2).integer;
        job.deliveries = p.at(3).integer;
        Reply entry = ZR_TRY(conn_->command({"XRANGE", key("jobs"), job.entry, job.entry}));
        auto fields = fieldsOf(entry.at(0).at(1));
        job.jobId = fields["id"];
        try {
            job.source = nlohmann::json::parse(fields["job"]).value("source", "");
        } catch (const std::exception&) {
        }
        s.running.push_back(std::move(job));
    }
    // Finished entries are deleted from the stream: what it still holds is
    // waiting or running.
    s.waiting = std::max<int64_t>(0, len.integer - static_cast<int64_t>(s.running.size()));
    Reply done = ZR_TRY(conn_->command({"GET", key("count:done")}));
    Reply dead = ZR_TRY(conn_->command({"GET", key("count:dead")}));
    s.done = done.isNil() ? 0 : toInt(done.str);
    s.dead = dead.isNil() ? 0 : toInt(dead.str);
    Reply last = ZR_TRY(conn_->command({"XREVRANGE", key("dead"), "+", "-", "COUNT", std::to_string(deadShown)}));
    for (const Reply& e : last.items) {
        auto f = fieldsOf(e.at(1));
        s.lastDead.push_back(DeadJob{f["id"], f["source"], f["kind"], f["reasons"], toInt(f["attempts"])});
    }
    return s;
}

Result<std::vector<StoredResult>> JobQueue::results(const std::string& after, size_t count) {
    Reply r = ZR_TRY(conn_->command({"XRANGE", key("results"), "(" + after, "+", "COUNT", std::to_string(count)}));
    std::vector<StoredResult> out;
    for (const Reply& e : r.items) {
        auto f = fieldsOf(e.at(1));
        out.push_back(StoredResult{e.at(0).str, f["id"], f["worker"], f["status"], f["source"], f["report"]});
    }
    return out;
}

Result<std::vector<DeadJob>> JobQueue::deadJobs(const std::string& after, size_t count) {
    Reply r = ZR_TRY(conn_->command({"XRANGE", key("dead"), "(" + after, "+", "COUNT", std::to_string(count)}));
    std::vector<DeadJob> out;
    for (const Reply& e : r.items) {
        auto f = fieldsOf(e.at(1));
        out.push_back(DeadJob{f["id"], f["source"], f["kind"], f["reasons"], toInt(f["attempts"])});
    }
    return out;
}

}  // namespace zerlino::queue
