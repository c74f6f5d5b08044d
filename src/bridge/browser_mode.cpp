#include "bridge/browser_mode.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/app.h"
#include "bridge/bridge.h"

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
    const std::string address = bridge.address() + options.addressQuery;
    if (options.ready) options.ready(address);

    if (options.openBrowser) {
        // A browser the desktop knows may open it; serving goes on either way.
        std::thread([runner = app.platform().runner, address] {
            if (runner) (void)runner->run("xdg-open", {address});
        }).detach();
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
