#pragma once

namespace zerlino {

// The pdf-zerlino program: reads the command line, picks the run mode and
// returns the exit code.
int runProgram(int argc, char** argv);

}  // namespace zerlino
