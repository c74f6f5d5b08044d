#pragma once
// The Tesseract engine (deu+eng) for the tests of one test program: made on
// first use and kept until the program ends, as an App keeps its own. It is
// never destroyed: at exit Tesseract's own static tables may be gone before
// a static engine of ours, whose destructor would then read freed memory.

#include <memory>

#include "core/ocr/ocr_engine.h"
#include "core/ocr/tesseract_engine.h"

namespace zerlino {

inline OcrEngineFn testOcrEngine() {
    static OcrEngineOnce* const engine = new OcrEngineOnce([] { return std::make_unique<TesseractOcrEngine>(); });
    return [] { return engine->get(); };
}

}  // namespace zerlino
