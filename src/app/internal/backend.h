#pragma once
// What every part of App shares: the platform it runs on, where its settings
// come from, its OCR engine, the cancel tokens of its runs and the sink its
// events go to. App's services (document runs, automation, settings, service
// control) each hold a reference to the one Backend of their App.

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/platform.h"
#include "app/settings.h"
#include "core/ocr/ocr_cache.h"
#include "core/ocr/ocr_engine.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

class Backend {
public:
    Backend(Platform platform, SettingsSource settings);
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    void startup(std::shared_ptr<EventSink> sink) { sink_ = std::move(sink); }

    // Without a sink (before startup, and in service mode) log and error
    // lines go to the service log; the other events go nowhere.
    void emitLog(const std::string& line);
    void emitError(const std::string& line);
    void emitProgress(int percent);
    void emitDone();
    void emitReport(const RunReport& report);
    void emit(const std::string& name, const nlohmann::json& args);

    LogFn logCallback();
    ProgressFn progressCallback();

    Platform& platform() { return platform_; }
    const SettingsSource& settings() const { return settings_; }
    // The settings as they are now; an error when they cannot be read.
    Result<AppConfig> loadSettings() const;
    OcrEngineFn ocrEngine() const;
    // The platform's service log (standard error when none was handed in).
    ServiceLog& serviceLog();
    // The platform's process runner; an error when none was handed in.
    Result<ProcessRunner*> runner();

    void setCancelToken(CancelToken token) { cancel_ = std::move(token); }
    const CancelToken& cancelToken() const { return cancel_; }
    // The token of a run starting now: cancelled by the token above and by cancelRuns.
    CancelToken runToken();
    // Cancels every run under way; runs started afterwards are not affected.
    void cancelRuns();

private:
    Platform platform_;
    SettingsSource settings_;
    std::shared_ptr<OcrEngineOnce> ocr_;
    CancelToken cancel_;
    std::mutex runCancelMutex_;
    std::shared_ptr<CancelSource> runCancel_ = std::make_shared<CancelSource>();  // replaced by cancelRuns
    std::shared_ptr<EventSink> sink_;
};

}  // namespace zerlino
