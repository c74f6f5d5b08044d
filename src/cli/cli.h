#pragma once

namespace zerlino {

// The `zerlino` command-line front end; returns the process exit code
// (0 success, 1 failure, 2 usage error).
int runCli(int argc, char** argv);

}  // namespace zerlino
