#include "core/util/duration.h"

#include <cstdint>

namespace zerlino {

namespace {

// value / 10^digits with the fraction's trailing zeros left out.
std::string decimal(uint64_t value, int digits) {
    uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    std::string out = std::to_string(value / scale);
    uint64_t frac = value % scale;
    if (frac != 0) {
        std::string f = std::to_string(frac);
        f.insert(0, static_cast<size_t>(digits) - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds duration) {
    int64_t ns = duration.count();
    std::string sign;
    uint64_t u;
    if (ns < 0) {
        sign = "-";
        u = static_cast<uint64_t>(-(ns + 1)) + 1;
    } else {
        u = static_cast<uint64_t>(ns);
    }
    if (u == 0) return "0s";
    if (u < 1000) return sign + std::to_string(u) + "ns";
    if (u < 1000000) return sign + decimal(u, 3) + "µs";
    if (u < 1000000000) return sign + decimal(u, 6) + "ms";
    uint64_t secs = u / 1000000000;
    std::string out = sign;
    uint64_t hours = secs / 3600, minutes = secs / 60 % 60;
    if (hours) out += std::to_string(hours) + "h";
    if (hours || minutes) out += std::to_string(minutes) + "m";
    return out + decimal((secs % 60) * 1000000000 + u % 1000000000, 9) + "s";
}

}  // namespace zerlino
