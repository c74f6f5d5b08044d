#pragma once
// Interrupts of a document command: SIGINT and SIGTERM, and a reader of our
// output that went away (EPIPE), ask the running work to stop. The work
// checks its token between pages and documents, ends with an error of kind
// Cancelled, and its work folders and unfinished files go on the way out;
// the command then exits with kInterruptedExit.

#include "core/util/cancel.h"

namespace zerlino::cli {

inline constexpr int kInterruptedExit = 130;

// Installs the SIGINT and SIGTERM handlers (for the commands that check the
// token; others keep the default of ending at once).
void installInterruptHandlers();
// Ignores SIGPIPE, so that a closed pipe shows as EPIPE on the write.
void ignoreBrokenPipeSignal();

// The token that the handlers cancel.
CancelToken interruptToken();
bool interruptRequested();
// Asks the work to stop, as a signal does. Async-signal-safe.
void requestInterrupt();
// A failed write to standard output or error: a reader that went away
// (EPIPE) stops the run.
void noteOutputError(int err);

}  // namespace zerlino::cli
