// kalvo-cli: finds Kalvo Player boxes, sends them keys and text, reads their state, and
// exports their programme guide as XMLTV. See --help.

#include "tools/cli/Cli.h"

int main(int argc, char** argv)
{
    return kalvo::cli::run(argc, argv);
}
