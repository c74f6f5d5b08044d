#pragma once
// Window mode of pdf-zerlino: the desktop window with the embedded web UI.

namespace zerlino {

class App;

// Shows the window and returns when it is closed; the result is the exit code.
int runWindowMode(App& app);

}  // namespace zerlino
