#include "app/registry.h"

namespace zerlino {

// Operations of this group are bound here as they are built.
void registerDocumentOperations(Registry&) {}

}  // namespace zerlino
