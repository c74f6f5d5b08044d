#pragma once
// What App needs from the platform, as interfaces: the window shell's
// dialogs and window calls, starting helper programs, the earlier
// release's settings and the service manager. The programs' entries hand in
// the Linux implementations (src/platform/, src/window/); tests hand in fakes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/util/error.h"

namespace zerlino {

// File and folder dialogs. Cancel is empty text, not an error.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    struct Filter {
        std::string displayName;  // "PDF Dateien"
        std::string pattern;      // "*.pdf"
    };
    virtual Result<std::string> openFile(const std::string& title, const std::vector<Filter>& filters) = 0;
    virtual Result<std::string> chooseFolder(const std::string& title) = 0;
    virtual Result<std::string> saveFile(const std::string& title, const std::string& defaultName,
                                         const std::vector<Filter>& filters) = 0;
};

class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void maximise() = 0;
    virtual void unmaximise() = 0;
    virtual std::pair<int, int> size() = 0;
    virtual void setSize(int width, int height) = 0;
    // Whether printing can reach a printer (a file printer alone is none).
    virtual bool printerSetUp() = 0;
};

// Starts a program with an argument list (never through a shell) and waits.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    struct Outcome {
        int exitCode = 0;
        std::string output;  // standard output and standard error together
    };
    // An error only when the program could not be started.
    virtual Result<Outcome> run(const std::string& program, const std::vector<std::string>& args) = 0;
};

class LegacyStore;     // core/config/legacy_store.h
class ServiceManager;  // src/core/service/service.h
class OcrEngineOnce;   // core/ocr/ocr_engine.h
class ServiceLog;      // core/service/logger.h

struct Platform {
    std::shared_ptr<Dialogs> dialogs;          // absent without a window: dialog calls fail
    std::shared_ptr<WindowControl> window;     // absent without a window: window calls do nothing
    std::shared_ptr<ProcessRunner> runner;     // absent: opening files and service control fail
    std::shared_ptr<LegacyStore> legacy;       // absent: no earlier release's settings are found
    std::shared_ptr<ServiceManager> service;   // absent: the service's status is "Unknown"
    std::shared_ptr<ServiceLog> log;           // absent: lines of an App without a window go to standard error
    std::shared_ptr<OcrEngineOnce> ocr;        // absent: App makes Tesseract (deu+eng) on first use
};

}  // namespace zerlino
