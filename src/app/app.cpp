// App's operations handed on to the services that carry them out (the
// shared part and one class per kind of job, in internal/).

#include "app/app.h"

#include <nlohmann/json.hpp>

#include "app/internal/automation.h"
#include "app/internal/backend.h"
#include "app/internal/document_runs.h"
#include "app/internal/service_control.h"
#include "app/internal/settings_store.h"
#include "core/config/config_modes.h"

namespace zerlino {

App::App(Platform platform, SettingsSource settings)
    : backend_(std::make_unique<Backend>(std::move(platform), std::move(settings))),
      documents_(std::make_unique<DocumentRuns>(*backend_)),
      automation_(std::make_unique<Automation>(*backend_, *documents_)),
      settingsStore_(std::make_unique<SettingsStore>(*backend_)),
      serviceControl_(std::make_unique<ServiceControl>(*backend_)) {}

// The members go in reverse order: the watchers of the automation end
// before the document runs they call.
App::~App() = default;

void App::startup(std::shared_ptr<EventSink> ctx) { backend_->startup(std::move(ctx)); }
void App::emitLog(const std::string& line) { backend_->emitLog(line); }
void App::emitError(const std::string& line) { backend_->emitError(line); }
void App::emitProgress(int percent) { backend_->emitProgress(percent); }
void App::emitDone() { backend_->emitDone(); }
void App::emitReport(const RunReport& report) { backend_->emitReport(report); }
LogFn App::logCallback() { return backend_->logCallback(); }
ProgressFn App::progressCallback() { return backend_->progressCallback(); }
Platform& App::platform() { return backend_->platform(); }
OcrEngineFn App::ocrEngine() const { return backend_->ocrEngine(); }
const SettingsSource& App::settings() const { return backend_->settings(); }
void App::setCancelToken(CancelToken token) { backend_->setCancelToken(std::move(token)); }
const CancelToken& App::cancelToken() const { return backend_->cancelToken(); }
CancelToken App::runToken() { return backend_->runToken(); }
void App::CancelRun() { backend_->cancelRuns(); }

// ---- document runs ----
DocumentJob App::documentJob() { return documents_->documentJob(); }
DocumentJob App::documentJob(LoadResult settings) { return documents_->documentJob(std::move(settings)); }
std::expected<RunPlan, PlanFailure> App::planRun(const DocumentJob& job) { return documents_->planRun(job); }
RunReport App::executeRun(const RunPlan& plan) { return documents_->executeRun(plan); }
Result<RunPreview> App::PlanRun(const std::string& source, const std::string& outputFolder, const std::string& mode, int64_t pagesPerDocument, const std::string& searchWords) { return documents_->PlanRun(source, outputFolder, mode, pagesPerDocument, searchWords); }
Result<std::vector<DocumentChunk>> App::AnalyzePDF(const std::string& source, const std::string& mode, int64_t pagesPerDocument, const std::string& searchWords) { return documents_->AnalyzePDF(source, mode, pagesPerDocument, searchWords); }
Result<RunReport> App::ExecuteSplit(const std::string& source, const std::string& outputFolder, const std::vector<DocumentChunk>& chunks) { return documents_->ExecuteSplit(source, outputFolder, chunks); }
Result<RunReport> App::ExecuteVisualSplit(const std::string& source, const std::string& outputFolder, const std::vector<int64_t>& cuts) { return documents_->ExecuteVisualSplit(source, outputFolder, cuts); }
Result<RunReport> App::ExecuteAdvancedVisualSplit(const std::string& source, const std::string& outputFolder, const std::vector<VisualSplitChunk>& chunks, bool ocr) { return documents_->ExecuteAdvancedVisualSplit(source, outputFolder, chunks, ocr); }
Result<RunReport> App::MergeDuplex(const std::string& front, const std::string& back, bool reverseBack, bool rotateBack, const std::string& outputFile) { return documents_->MergeDuplex(front, back, reverseBack, rotateBack, outputFile); }
Result<int64_t> App::CountPdfPages(const std::string& path) { return documents_->CountPdfPages(path); }
Result<> App::CheckRunPaths(const std::string& source, const std::string& outputFolder) { return documents_->CheckRunPaths(source, outputFolder); }
TextLayerRun App::runTextLayer(const std::string& source, const std::string& outputFile) { return documents_->runTextLayer(source, outputFile); }
Result<std::vector<std::string>> App::GenerateThumbnailsBase64(const std::string& path) { return documents_->GenerateThumbnailsBase64(path); }
Result<std::string> App::ReadLocalPdfBase64(const std::string& path) { return documents_->ReadLocalPdfBase64(path); }
Result<std::string> App::PagePicture(const std::string& path, int64_t page, int width) { return documents_->PagePicture(path, page, width); }
Result<std::vector<std::string>> App::PlanDocumentNames(const std::string& source, const std::string& outputFolder, const std::vector<DocumentChunk>& chunks) { return documents_->PlanDocumentNames(source, outputFolder, chunks); }

// ---- batch, watcher and queue ----
Result<RunReport> App::ProcessFolder(const std::string& folder, const std::string& mode, int64_t pagesPerDocument, const std::string& searchWords) { return automation_->ProcessFolder(folder, mode, pagesPerDocument, searchWords); }
Result<RunReport> App::processFolderReport(const DocumentJob& batch) { return automation_->processFolderReport(batch); }
Result<> App::StartWatcher(const std::string& folder, const std::string& mode, int64_t pagesPerDocument, const std::string& searchWords) { return automation_->StartWatcher(folder, mode, pagesPerDocument, searchWords); }
Result<> App::StartServiceWatcher() { return automation_->StartServiceWatcher(); }
Result<> App::StopWatcher() { return automation_->StopWatcher(); }
std::string App::WatchedFolder() { return automation_->WatchedFolder(); }
Result<std::vector<std::string>> App::submitToQueue(const std::vector<std::string>& sources, const std::string& mode, int64_t pagesPerDocument, const std::string& searchWords) { return automation_->submitToQueue(sources, mode, pagesPerDocument, searchWords); }
Result<> App::runQueueWorker(const CancelToken& stop, const CancelToken& handBack) { return automation_->runQueueWorker(stop, handBack); }
Result<nlohmann::json> App::GetQueueStatus() { return automation_->GetQueueStatus(); }
Result<nlohmann::json> App::queueResults(const std::string& after, int64_t count) { return automation_->queueResults(after, count); }

// ---- settings ----
Result<AppConfig> App::LoadConfig() { return settingsStore_->LoadConfig(); }
Result<> App::SaveConfig(const nlohmann::json& patch) { return settingsStore_->SaveConfig(patch); }
Result<ConfigStatus> App::GetConfigStatus() { return settingsStore_->GetConfigStatus(); }
Result<> App::SwitchConfigMode(const std::string& mode) { return settingsStore_->SwitchConfigMode(mode); }
Result<> App::ExportConfig() { return settingsStore_->ExportConfig(); }
Result<AppConfig> App::ImportConfig() { return settingsStore_->ImportConfig(); }
bool App::IsFirstStart() { return settingsStore_->IsFirstStart(); }
bool App::DetectLegacySettings() { return settingsStore_->DetectLegacySettings(); }
Result<AppConfig> App::ImportLegacySettings() { return settingsStore_->ImportLegacySettings(); }
std::vector<std::string> App::GetImportLogs() { return settingsStore_->GetImportLogs(); }
Result<std::string> App::ConfigFilePath() { return settingsStore_->ConfigFilePath(); }
Result<std::string> App::ShowConfig() { return settingsStore_->ShowConfig(); }

// ---- service control ----
Result<> App::InstallService(const std::string& user, const std::string& password, const std::string& startType) { return serviceControl_->InstallService(user, password, startType); }
Result<> App::UninstallService() { return serviceControl_->UninstallService(); }
Result<> App::ChangeServiceStartType(const std::string& startType) { return serviceControl_->ChangeServiceStartType(startType); }
Result<> App::StartService() { return serviceControl_->StartService(); }
Result<> App::StopService() { return serviceControl_->StopService(); }
Result<std::string> App::GetServiceStatus() { return serviceControl_->GetServiceStatus(); }
Result<std::string> App::GetServiceStartType() { return serviceControl_->GetServiceStartType(); }
Result<AppConfig> App::changedConfig(const AppConfig& config, const nlohmann::json& change) {
    return SettingsStore::changedConfig(config, change);
}

}  // namespace zerlino
