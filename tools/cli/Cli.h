#pragma once

namespace kalvo::cli {

// The whole program: reads the command line, runs the command, returns the exit status.
int run(int argc, char** argv);

}
