/*
 * Takes the command line from its arguments to an exit status. run prints what the parser
 * produced, handles the listing of saved boxes by itself, and for other commands resolves the
 * target box or loads the saved state. It then hands a lambda to runSession, which creates the
 * session, installs the signal handlers and calls back into runCommand. The handlers reach the
 * session through runningSession, which is set just for that time.
 */
#include "tools/cli/Cli.h"

#include "engine/platform/UserFolders.h"
#include "tools/cli/Commands.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/SavedState.h"

#include <csignal>
#include <iostream>

namespace kalvo::cli {

namespace {

Session* runningSession = nullptr;

// The first Ctrl-C (or SIGTERM) ends the command's work early, so that what arrived is still
// written; a second one ends the program at once, taking away a file it had begun.
void onStopSignal(int signal)
{
    if (runningSession && !runningSession->interrupted()) {
        runningSession->interrupt(signal);
        return;
    }
    OutputFile::removeUnfinishedFile();
    // The default action has to be back before the signal is raised again, or it would land in
    // this handler once more. The parent process then sees a program ended by that signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool needsBox(Command command)
{
    return command != Command::discover && command != Command::boxes;
}

int runCommand(CommandRun& run)
{
    switch (run.invocation.command) {
    case Command::discover: return runDiscover(run);
    case Command::probe: return runProbe(run);
    case Command::key:
    case Command::text: return runKeys(run);
    case Command::zap: return runZap(run);
    case Command::state: return runState(run);
    case Command::channels: return runChannels(run);
    case Command::guide: return runGuide(run);
    case Command::reminders:
    case Command::recordings: return runReminderList(run);
    case Command::remind:
    case Command::record: return runReminderAdd(run);
    case Command::unremind:
    case Command::unrecord: return runReminderDelete(run);
    // run deals with this command before any session exists. Listing it, with no default label,
    // lets the compiler warn when a new command has no case.
    case Command::boxes: break;
    }
    return exitUsage;
}

}

int run(int argc, char** argv)
{
    // Skips the program's name. With argc 0 both ends of the range are argv, which gives an empty
    // list.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(args, engine::defaultDocumentsDir());
    std::cout << parsed.output;
    std::cerr << parsed.errors;
    if (!parsed.invocation)
        return parsed.exitCode;
    const Invocation& invocation = *parsed.invocation;
    Output out(invocation.globals.json, std::cout, std::cerr, invocation.globals.verbose);

    if (invocation.command == Command::boxes)
        return out.finish(runBoxes(invocation, out));

    SaveData saved;
    // Declared out here so that the lock outlives the branch that takes it: it is held from before
    // the state is loaded until run returns, after the session has written its boxes.
    std::optional<SavedStateLock> savedStateLock;
    std::string address;
    std::string label;
    if (needsBox(invocation.command)) {
        std::string error;
        const std::optional<ResolvedBox> box = resolveBox(invocation.box, readSavedState(invocation.globals.documents), error);
        if (!box) {
            std::cerr << "kalvo-cli: " << error << "\n";
            return exitUsage;
        }
        address = box->address;
        label = box->label;
    } else if (invocation.save) {
        // The search saves boxes into the saved state, loaded as the app loads it; another run
        // on the folder waits until this one has written its boxes.
        savedStateLock.emplace(invocation.globals.documents, [&] { out.note("waiting for another kalvo-cli run that saves boxes in " + invocation.globals.documents.string()); });
        saved = loadSavedState(invocation.globals.documents);
    }

    // For commands that need a box, saved is still empty; for the search, address is.
    return runSession(invocation.globals, std::move(saved), address, out, [&](Session& session) {
        CommandRun run { .session = session, .invocation = invocation, .out = out, .box = label };
        return runCommand(run);
    });
}

int runSession(const Globals& globals, SaveData saved, const std::string& box, Output& out, const std::function<int(Session&)>& command)
{
    std::signal(SIGPIPE, SIG_IGN);
    Session session(globals, std::move(saved), box);
    runningSession = &session;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // The result is finished while the handlers are still installed, so a signal during the output
    // is handled as well.
    const int status = out.finish(command(session));
    // The handlers go before the pointer is cleared and the session destroyed, so that no signal
    // finds a session that is gone.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    runningSession = nullptr;
    // As a shell tells a command that a signal ended.
    return session.interrupted() ? 128 + session.interruptedBy() : status;
}

}
