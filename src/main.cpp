#include "shell/entry.h"

int main(int argc, char** argv) { return zerlino::runProgram(argc, argv); }
