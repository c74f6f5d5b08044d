#include "app/app.h"

#include <nlohmann/json.hpp>

#include "core/config/legacy_store.h"
#include "core/ocr/tesseract_engine.h"
#include "core/service/logger.h"
#include "core/service/service.h"
#include "core/util/log_level.h"
#include "core/watcher/watcher.h"

namespace zerlino {

App::App(Platform platform, SettingsSource settings)
    : platform_(std::move(platform)), settings_(std::move(settings)), ocr_(platform_.ocr) {
    if (!ocr_) ocr_ = std::make_shared<OcrEngineOnce>([] { return std::make_unique<TesseractOcrEngine>(); });
}

OcrEngineFn App::ocrEngine() const {
    return [ocr = ocr_] { return ocr->get(); };
}

App::~App() {
    // Watcher tasks call back into this object: they end before any member goes.
    if (watcher_) watcher_->Stop();
    for (auto& stopped : stoppedWatchers_) stopped->wait();
    if (watcher_) watcher_->wait();
}

void App::startup(std::shared_ptr<EventSink> ctx) { ctx_ = std::move(ctx); }

void App::emitLog(const std::string& line) {
    if (ctx_) ctx_->emit("process:log", nlohmann::json::array({line, levelName(levelOfLine(line))}));
    else Log(line);
}

void App::emitError(const std::string& line) {
    if (ctx_) ctx_->emit("process:error", nlohmann::json::array({line}));
    else LogError(Error(line), "AppError");
}

void App::emitProgress(int percent) {
    if (ctx_) ctx_->emit("process:progress", nlohmann::json::array({percent}));
}

void App::emitDone() {
    if (ctx_) ctx_->emit("process:done", nlohmann::json::array());
}

Result<ProcessRunner*> App::runner() {
    if (!platform_.runner) return fail(ErrorKind::Internal, "Fehler: Hier können keine Programme gestartet werden");
    return platform_.runner.get();
}

LogFn App::logCallback() {
    return [this](const std::string& line) { emitLog(line); };
}

ProgressFn App::progressCallback() {
    return [this](int value) { emitProgress(value); };
}

}  // namespace zerlino
