#include "app/registry.h"

namespace zerlino {

void registerPreviewOperations(Registry& r) {
    r.bind("GenerateThumbnailsBase64", &App::GenerateThumbnailsBase64, {"path"});
    r.bind("ReadLocalPdfBase64", &App::ReadLocalPdfBase64, {"path"});
    r.bind("PlanDocumentNames", &App::PlanDocumentNames, {"source", "outputFolder", "chunks"});
}

}  // namespace zerlino
