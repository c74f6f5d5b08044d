#include "cli/console_sink.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "cli/interrupts.h"

namespace zerlino::cli {

namespace {

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kDim = "\x1b[2m";
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kEraseLine = "\r\x1b[2K";

// The analysis's start line names the file the next progress values are about.
constexpr std::string_view kAnalysisStart = "Starte Analyse für: ";

// At most `width` characters of UTF-8 text, cut at a character boundary.
std::string clip(const std::string& text, size_t width) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == width) return text.substr(0, i);
    }
    return text;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) c = ' ';
    }
    return out;
}

ConsoleStyle styleFor(int fd) {
    ConsoleStyle style;
    style.terminal = ::isatty(fd) == 1;
    const char* term = std::getenv("TERM");
    if (term && std::string_view(term) == "dumb") style.terminal = false;
    const char* noColour = std::getenv("NO_COLOR");
    style.colour = style.terminal && !(noColour && *noColour);
    winsize ws{};
    if (style.terminal && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) style.columns = ws.ws_col;
    return style;
}

namespace {

// A log event's level as App sends it beside the text ("info" when missing).
LogLevel eventLevel(const nlohmann::json& args) {
    if (!args.is_array() || args.size() < 2 || !args[1].is_string()) return LogLevel::Info;
    const std::string& name = args[1].get_ref<const std::string&>();
    for (LogLevel level : {LogLevel::Debug, LogLevel::Warning, LogLevel::Error})
        if (name == levelName(level)) return level;
    return LogLevel::Info;
}

}  // namespace

ConsoleEventSink::ConsoleEventSink(int fd, ConsoleStyle style, Verbosity verbosity)
    : fd_(fd), style_(style), verbosity_(verbosity) {}

void ConsoleEventSink::emit(const std::string& name, const nlohmann::json& args) {
    auto text = [&]() -> std::string {
        if (args.is_array() && !args.empty() && args[0].is_string()) return args[0].get<std::string>();
        return {};
    };
    if (name == "process:log") {
        std::string t = text();
        if (t.starts_with(kAnalysisStart)) {
            std::lock_guard lock(mutex_);
            label_ = printable(t.substr(kAnalysisStart.size()));
        }
        line(Kind::Log, eventLevel(args), t);
    } else if (name == "process:error") {
        {
            std::lock_guard lock(mutex_);
            ++errorEvents_;
        }
        line(Kind::Error, LogLevel::Error, text());
    } else if (name == "process:progress") {
        if (!style_.terminal || verbosity_ == Verbosity::Quiet) return;
        if (!args.is_array() || args.empty() || !args[0].is_number_integer()) return;
        std::lock_guard lock(mutex_);
        percent_ = std::clamp(args[0].get<int>(), 0, 100);
        drawBar();
    } else if (name == "process:done") {
        std::lock_guard lock(mutex_);
        clearBar();
    }
}

void ConsoleEventSink::info(const std::string& text) { line(Kind::Log, LogLevel::Info, text); }
void ConsoleEventSink::error(const std::string& text) { line(Kind::Error, LogLevel::Error, text); }

void ConsoleEventSink::finish() {
    std::lock_guard lock(mutex_);
    clearBar();
}

int ConsoleEventSink::errorEvents() const {
    std::lock_guard lock(mutex_);
    return errorEvents_;
}

void ConsoleEventSink::line(Kind kind, LogLevel level, const std::string& text) {
    if (kind == Kind::Log && verbosity_ == Verbosity::Quiet) return;
    const char* colour = nullptr;
    if (style_.colour) {
        if (level == LogLevel::Error) colour = kRed;
        else if (level == LogLevel::Warning) colour = kYellow;
        else if (level == LogLevel::Debug) colour = kDim;
    }
    std::string out;
    if (colour) out += colour;
    out += printable(text);
    if (colour) out += kReset;
    out += '\n';
    std::lock_guard lock(mutex_);
    // The line takes the bar's place; the bar is drawn again below it.
    if (percent_ >= 0) out.insert(0, kEraseLine);
    write(out);
    drawBar();
}

void ConsoleEventSink::drawBar() {
    if (percent_ < 0) return;
    const std::string pct = (percent_ < 10 ? "  " : percent_ < 100 ? " " : "") + std::to_string(percent_) + "%";
    const int columns = std::max(style_.columns, 20);
    // label, a blank, [bar], a blank, the percentage; the label gives way first
    int barWidth = std::min(40, columns - 8 - 1);
    int labelRoom = columns - 1 - (barWidth + 3 + static_cast<int>(pct.size()));
    std::string label = labelRoom > 4 ? clip(label_, static_cast<size_t>(labelRoom - 1)) : std::string();
    int filled = barWidth * percent_ / 100;
    std::string out = kEraseLine;
    if (!label.empty()) out += label + ' ';
    out += '[';
    out.append(static_cast<size_t>(filled), '#');
    out.append(static_cast<size_t>(barWidth - filled), '.');
    out += "] " + pct;
    write(out);
}

void ConsoleEventSink::clearBar() {
    if (percent_ < 0) return;
    percent_ = -1;
    write(kEraseLine);
}

void ConsoleEventSink::write(const std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            noteOutputError(errno);
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace zerlino::cli
