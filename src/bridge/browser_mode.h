#pragma once
// The web UI served to a browser instead of a window: used by pdf-zerlino
// when no display can be opened and by `zerlino serve`.

#include <functional>
#include <string>

#include "core/util/error.h"

namespace zerlino {

class App;

struct BrowserServeOptions {
    int port = 0;             // on 127.0.0.1; 0 picks a free one
    // Open a browser as well: xdg-open gets a file in the user's private
    // runtime folder that forwards to the page.
    bool openBrowser = true;
    // Called once serving, with an address to print: it holds a one-time code
    // (one use, within a minute), never the token.
    std::function<void(const std::string& address)> ready;
    // Added to the page address, e.g. "&file=..." for a document to open with.
    std::string addressQuery;
    // Called when a stop signal has arrived, before serving ends.
    std::function<void()> stopping;
};

// Serves the UI of `app` until SIGINT or SIGTERM; the page's own chooser
// answers the dialogs. Blocks both signals for the calling thread and the
// threads it starts. Fails only when the server cannot start. Runs under way
// at the stop signal are cancelled and waited for up to 15 s, so that their
// work folders are removed; should one still run then, the process ends at
// once with exit code 0.
Result<> serveToBrowser(App& app, const BrowserServeOptions& options);

}  // namespace zerlino
