#pragma once
// The image pipeline's side of the page loop: QR search, pixel blank test and
// OCR of a page's embedded image. makeDetectors() takes these from here.

#include "core/detect/detectors.h"

namespace zerlino {

// A fresh set for one analysis run; state shared between the functions
// (such as the current page's decoded image) lives as long as the run.
// `workers` threads work on the pages ahead of the loop (0: one per core;
// 1: none, every test runs on the loop's thread). OCR reads with `ocr`.
ImageDetectors makeImageDetectors(OcrEngineFn ocr, int workers = 0);

}  // namespace zerlino
