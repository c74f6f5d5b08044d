#include "app/registry.h"

namespace zerlino {

void registerPreviewOperations(Registry& r) {
    r.bind("GenerateThumbnailsBase64", &App::GenerateThumbnailsBase64);
    r.bind("ReadLocalPdfBase64", &App::ReadLocalPdfBase64);
    r.bind("PlanDocumentNames", &App::PlanDocumentNames);
}

}  // namespace zerlino
