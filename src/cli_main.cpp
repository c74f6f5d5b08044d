#include "cli/cli.h"

int main(int argc, char** argv) { return zerlino::runCli(argc, argv); }
