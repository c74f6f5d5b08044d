#pragma once
// The Tesseract engine (deu+eng) for the tests of one test program: made on
// first use and kept until the program ends, as an App keeps its own.

#include <memory>

#include "core/ocr/ocr_engine.h"
#include "core/ocr/tesseract_engine.h"

namespace zerlino {

inline OcrEngineFn testOcrEngine() {
    static OcrEngineOnce engine([] { return std::make_unique<TesseractOcrEngine>(); });
    return [] { return engine.get(); };
}

}  // namespace zerlino
