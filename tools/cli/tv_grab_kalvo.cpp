// tv_grab_kalvo: the programme guide of a Kalvo Player box as an XMLTV grabber. See --help.

#include "tools/cli/Grabber.h"

int main(int argc, char** argv)
{
    return kalvo::cli::runGrabber(argc, argv);
}
