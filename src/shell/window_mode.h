#pragma once
// Window mode of pdf-zerlino: the desktop window with the embedded web UI.

#include <string>

namespace zerlino {

class App;

// Shows the window and returns when it is closed; the result is the exit code.
// A non-empty `file` is chosen as the source document when the page opens.
int runWindowMode(App& app, const std::string& file);

// The part of the page address that hands `file` to the UI: "&file=" and the
// path percent-encoded; empty for no file.
std::string startFileQuery(const std::string& file);

}  // namespace zerlino
