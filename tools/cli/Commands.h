#pragma once

// The commands of kalvo-cli, each run on a session of the Box link. Each returns the exit
// status; what it prints goes through `Output`.

#include "tools/cli/CommandLine.h"
#include "tools/cli/Output.h"
#include "tools/cli/Session.h"

#include <string>

namespace kalvo::cli {

struct CommandRun {
    Session& session;
    const Invocation& invocation;
    Output& out;
    std::string box; // "box 127.0.0.2", for messages
};

int runDiscover(CommandRun& run);
int runBoxes(const Invocation& invocation, Output& out);
int runProbe(CommandRun& run);

int runKeys(CommandRun& run); // key and text
int runZap(CommandRun& run);
int runState(CommandRun& run);

int runChannels(CommandRun& run);
int runGuide(CommandRun& run);

int runReminderList(CommandRun& run); // reminders and recordings
int runReminderAdd(CommandRun& run);  // remind and record
int runReminderDelete(CommandRun& run); // unremind and unrecord

// Tells "box 127.0.0.2: WHAT: nothing answers at its address", with the last exchange's
// request and answer under -v.
void tellFailure(CommandRun& run, const std::string& what);

}
