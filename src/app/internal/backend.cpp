#include "app/internal/backend.h"

#include <nlohmann/json.hpp>

#include "core/ocr/tesseract_engine.h"
#include "core/output/run_report.h"
#include "core/service/logger.h"
#include "core/util/log_level.h"

namespace zerlino {

Backend::Backend(Platform platform, SettingsSource settings)
    : platform_(std::move(platform)), settings_(std::move(settings)), ocr_(platform_.ocr) {
    if (!ocr_) ocr_ = std::make_shared<OcrEngineOnce>([] { return std::make_unique<TesseractOcrEngine>(); });
    if (!platform_.log) platform_.log = std::make_shared<ServiceLog>();
}

Result<AppConfig> Backend::loadSettings() const {
    LoadResult loaded = settings_.load();
    if (loaded.error) return std::unexpected(*loaded.error);
    return std::move(loaded.config);
}

OcrEngineFn Backend::ocrEngine() const {
    return [ocr = ocr_] { return ocr->get(); };
}

void Backend::emitLog(const std::string& line) {
    if (sink_) sink_->emit("process:log", nlohmann::json::array({line, levelName(levelOfLine(line))}));
    else serviceLog().line(line);
}

void Backend::emitError(const std::string& line) {
    if (sink_) sink_->emit("process:error", nlohmann::json::array({line}));
    else serviceLog().error(Error(line), "AppError");
}

void Backend::emitProgress(int percent) { emit("process:progress", nlohmann::json::array({percent})); }

void Backend::emitDone() { emit("process:done", nlohmann::json::array()); }

void Backend::emitReport(const RunReport& report) { emit("process:report", nlohmann::json::array({report})); }

void Backend::emit(const std::string& name, const nlohmann::json& args) {
    if (sink_) sink_->emit(name, args);
}

ServiceLog& Backend::serviceLog() { return *platform_.log; }

Result<ProcessRunner*> Backend::runner() {
    if (!platform_.runner) return fail(ErrorKind::Internal, "Fehler: Hier können keine Programme gestartet werden");
    return platform_.runner.get();
}

LogFn Backend::logCallback() {
    return [this](const std::string& line) { emitLog(line); };
}

ProgressFn Backend::progressCallback() {
    return [this](int value) { emitProgress(value); };
}

CancelToken Backend::runToken() {
    std::lock_guard lock(runCancelMutex_);
    return runCancel_->token().orWhen(cancel_);
}

void Backend::cancelRuns() {
    std::lock_guard lock(runCancelMutex_);
    runCancel_->cancel();
    runCancel_ = std::make_shared<CancelSource>();
}

}  // namespace zerlino
