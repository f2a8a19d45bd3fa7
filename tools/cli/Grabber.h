#pragma once

// tv_grab_kalvo: the guide export of kalvo-cli behind the command line that the XMLTV project's
// grabbers share, so that media centres and TV servers (and the XMLTV tools) can call it as
// they call any grabber: --description, --capabilities, --version, --configure, --list-channels,
// and --days, --offset, --output, --quiet, --config-file for the guide itself.

namespace kalvo::cli {

// The whole program: reads the command line, does what it asks, returns the exit status.
int runGrabber(int argc, char** argv);

}
