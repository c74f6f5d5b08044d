#pragma once
// The file a browser is opened on in browser mode. Handing the browser the
// page's address on its command line would show it to every account of the
// machine (argument lists are public); a file in the user's private runtime
// folder is readable by the user alone. It forwards to the address it holds.

#include <string>

#include "core/util/error.h"

namespace zerlino {

class OpeningPage {
public:
    // Writes a new page that forwards to `address` into the private folder:
    // $XDG_RUNTIME_DIR/pdf-zerlino, else /tmp/pdf-zerlino-<uid>; the folder
    // 0700 and the file 0600, both refused when another account owns them or
    // may look in.
    static Result<OpeningPage> create(const std::string& address);

    OpeningPage(OpeningPage&& other) noexcept;
    OpeningPage& operator=(OpeningPage&&) = delete;
    OpeningPage(const OpeningPage&) = delete;
    OpeningPage& operator=(const OpeningPage&) = delete;
    ~OpeningPage();  // removes the file

    const std::string& path() const { return path_; }

private:
    explicit OpeningPage(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace zerlino
