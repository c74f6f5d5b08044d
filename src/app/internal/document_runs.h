#pragma once
// Document runs: a job planned (paths, analysis, names) and executed (the
// writing and its report), the window's steps of a run, the duplex merge,
// the text layer and the pictures and names the window previews a run with.
// App's operations of these kinds are this class's.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/document_job.h"
#include "core/ocr/ocr_cache.h"

namespace zerlino {

class Backend;
struct SplitEnvironment;  // core/output/split_writer.h
struct VisualSplitChunk;  // core/output/visual_split.h

class DocumentRuns {
public:
    explicit DocumentRuns(Backend& backend);
    ~DocumentRuns();

    DocumentJob documentJob();
    DocumentJob documentJob(LoadResult settings);
    std::expected<RunPlan, PlanFailure> planRun(const DocumentJob& job);
    RunReport executeRun(const RunPlan& plan);
    // What the split writer takes from a job: its settings (none when they
    // could not be read), token and OCR engine.
    SplitEnvironment splitEnvironment(const DocumentJob& job) const;

    Result<RunPreview> PlanRun(const std::string& source, const std::string& outputFolder, const std::string& mode,
                               int64_t pagesPerDocument, const std::string& searchWords);
    Result<std::vector<DocumentChunk>> AnalyzePDF(const std::string& source, const std::string& mode,
                                                  int64_t pagesPerDocument, const std::string& searchWords);
    Result<RunReport> ExecuteSplit(const std::string& source, const std::string& outputFolder,
                                   const std::vector<DocumentChunk>& chunks);
    Result<RunReport> ExecuteVisualSplit(const std::string& source, const std::string& outputFolder,
                                         const std::vector<int64_t>& cuts);
    Result<RunReport> ExecuteAdvancedVisualSplit(const std::string& source, const std::string& outputFolder,
                                                 const std::vector<VisualSplitChunk>& chunks, bool ocr);
    Result<RunReport> MergeDuplex(const std::string& front, const std::string& back, bool reverseBack,
                                  bool rotateBack, const std::string& outputFile);
    Result<int64_t> CountPdfPages(const std::string& path);
    Result<> CheckRunPaths(const std::string& source, const std::string& outputFolder);

    TextLayerRun runTextLayer(const std::string& source, const std::string& outputFile);

    Result<std::vector<std::string>> GenerateThumbnailsBase64(const std::string& path);
    Result<std::string> ReadLocalPdfBase64(const std::string& path);
    Result<std::string> PagePicture(const std::string& path, int64_t page, int width);
    Result<std::vector<std::string>> PlanDocumentNames(const std::string& source, const std::string& outputFolder,
                                                       const std::vector<DocumentChunk>& chunks);

private:
    // A job with the settings read now and the window's choices of a run.
    DocumentJob analysisJob(const std::string& source, const std::string& mode, int64_t pagesPerDocument,
                            const std::string& searchWords);

    Backend& backend_;

    struct PictureCache;  // previews.cpp
    std::mutex picturesMutex_;
    std::shared_ptr<PictureCache> pictures_;

    // The page warnings of the last bound analysis, for the split the user
    // starts from its preview: the window sends the documents back, not the
    // warnings. They count only for the same file, unchanged since.
    struct AnalysedFile {
        std::string source;
        std::optional<FileIdentity> file;
        std::vector<PageWarning> warnings;
    };
    std::mutex analysedMutex_;
    AnalysedFile analysed_;
    void rememberAnalysis(const std::string& source, const std::vector<PageWarning>& warnings);
    std::vector<PageWarning> warningsOfAnalysis(const std::string& source);
};

}  // namespace zerlino
