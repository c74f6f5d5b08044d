#include "cli/interrupts.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace zerlino::cli {

namespace {

// The one process-wide flag: set from signal handlers, read through the token.
std::atomic<bool> gInterrupted{false};

extern "C" void onStopSignal(int) { gInterrupted.store(true, std::memory_order_relaxed); }

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and the work sees the flag sooner
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void ignoreBrokenPipeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

CancelToken interruptToken() { return CancelToken::watching(gInterrupted); }

bool interruptRequested() { return gInterrupted.load(std::memory_order_relaxed); }

void requestInterrupt() { gInterrupted.store(true, std::memory_order_relaxed); }

void noteOutputError(int err) {
    if (err == EPIPE) requestInterrupt();
}

}  // namespace zerlino::cli
