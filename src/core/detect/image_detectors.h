#pragma once
// The image pipeline's side of the page loop: QR search, pixel blank test and
// OCR of a page's embedded image. makeDetectors() takes these from here.

#include "core/detect/detectors.h"

namespace zerlino {

// A fresh set for one analysis run; state shared between the functions
// (such as the current page's decoded image) lives as long as the run.
ImageDetectors makeImageDetectors();

}  // namespace zerlino
