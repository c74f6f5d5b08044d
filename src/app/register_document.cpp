#include "app/registry.h"

namespace zerlino {

// Operations of this group are bound here as they are built.
void registerDocumentOperations(Registry& r) {
    r.bind("AnalyzePDF", &App::AnalyzePDF);
    r.bind("CountPdfPages", &App::CountPdfPages);
}

}  // namespace zerlino
