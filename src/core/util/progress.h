#pragma once
// Callbacks through which core operations report to whoever runs them.

#include <cstdint>
#include <functional>
#include <string>

namespace zerlino {

using LogFn = std::function<void(const std::string&)>;
using ProgressFn = std::function<void(int)>;

// (done / total) * 100 in double precision, truncated toward zero.
inline int percent(int64_t done, int64_t total) {
    if (total <= 0) return 0;
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

}  // namespace zerlino
