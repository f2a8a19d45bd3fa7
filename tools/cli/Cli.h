#pragma once

#include "app/libs/api/SaveData.h"
#include "tools/cli/CommandLine.h"

#include <functional>
#include <string>

namespace kalvo::cli {

class Output;
class Session;

// The whole program: reads the command line, runs the command, returns the exit status.
int run(int argc, char** argv);

// Runs `command` on a session of the Box link whose requests go to `box` (an address; empty:
// none), with SIGPIPE ignored (a closed output is a failed write) and SIGINT and SIGTERM ending
// the command's work early, so that what arrived is still written (a second one ends the
// program). The exit status: the command's, through out.finish(), or 128 and the signal's
// number when one ended the work.
int runSession(const Globals& globals, SaveData saved, const std::string& box, Output& out, const std::function<int(Session&)>& command);

}
