#pragma once
// The events of a run as a person at a terminal wants them: log lines,
// errors, and on a terminal a progress bar under the lines. Without a
// terminal the lines are plain text, one per line, with no control
// characters at all.

#include <mutex>
#include <string>

#include "core/util/log_level.h"

#include "app/app.h"

namespace zerlino::cli {

enum class Verbosity { Quiet, Normal, Verbose };

struct ConsoleStyle {
    bool terminal = false;  // draw the progress bar (and erase it again)
    bool colour = false;    // ANSI colours for errors, warnings, debug lines
    int columns = 80;
};

// Terminal and colour for a stream: colour only on a terminal, and never
// when NO_COLOR is set to anything but empty text or TERM is "dumb".
ConsoleStyle styleFor(int fd);

class ConsoleEventSink final : public EventSink {
public:
    ConsoleEventSink(int fd, ConsoleStyle style, Verbosity verbosity);

    void emit(const std::string& name, const nlohmann::json& args) override;

    // The command line's own lines.
    void info(const std::string& line);
    void error(const std::string& line);
    // Removes a progress bar still shown.
    void finish();

    // "process:error" events seen so far (files that failed in a batch).
    int errorEvents() const;

private:
    // Log lines are left out when quiet; errors always show. The level picks the colour.
    enum class Kind { Log, Error };
    void line(Kind kind, LogLevel level, const std::string& text);
    void drawBar();
    void clearBar();
    void write(const std::string& bytes);

    const int fd_;
    const ConsoleStyle style_;
    const Verbosity verbosity_;
    mutable std::mutex mutex_;
    int percent_ = -1;  // -1: no bar shown
    std::string label_;
    int errorEvents_ = 0;
};

// The text with every control character but tab replaced by a space, so a
// file name cannot move the cursor or change colours.
std::string printable(const std::string& text);

}  // namespace zerlino::cli
