#include "bridge/browser_mode.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/app.h"
#include "bridge/bridge.h"
#include "bridge/opening_page.h"

namespace zerlino {

Result<> serveToBrowser(App& app, const BrowserServeOptions& options) {
    // Blocked before the bridge starts its threads, so they inherit the mask
    // and only sigwait() below receives these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    BridgeOptions bridgeOptions = appBridgeOptions(app);
    bridgeOptions.pageDialogs = true;
    bridgeOptions.port = options.port;
    Bridge bridge(std::move(bridgeOptions));
    app.platform().dialogs = bridge.dialogs();
    app.startup(bridge.eventSink());
    if (auto started = bridge.start(); !started) {
        app.platform().dialogs.reset();
        return started;
    }
    // The printed address and the browser's each hold a one-time code of
    // their own: the first one used does not spend the other.
    if (options.ready) options.ready(bridge.openingAddress() + options.addressQuery);

    std::optional<OpeningPage> openingPage;
    if (options.openBrowser) {
        // A browser the desktop knows may open it; serving goes on either way.
        // It gets a private file, not the address, on its command line.
        auto page = OpeningPage::create(bridge.openingAddress() + options.addressQuery);
        if (!page) {
            std::fprintf(stderr, "Der Browser wird nicht geöffnet: %s\n", page.error().text.c_str());
        } else {
            openingPage.emplace(std::move(*page));
            std::thread([runner = app.platform().runner, path = openingPage->path()] {
                if (runner) (void)runner->run("xdg-open", {path});
            }).detach();
        }
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    if (options.stopping) options.stopping();
    if (!cancelCallsUnderWay(app, bridge, std::chrono::seconds(15))) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    bridge.stop();
    app.platform().dialogs.reset();
    return {};
}

}  // namespace zerlino
