// The saved boxes, the search for boxes and the probe.

#include "tools/cli/Commands.h"

#include "app/libs/api/files.h"
#include "tools/cli/SavedState.h"

#include <algorithm>
#include <set>

namespace kalvo::cli {

namespace {

// Shows at most one decimal, cut off and not rounded: 2500 gives "2.5 s", 1270 gives "1.2 s" and
// 3000 gives "3 s".
std::string seconds(int ms)
{
    const int whole = ms / 1000;
    const int tenths = (ms % 1000) / 100;
    return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

}

// Picks the most telling cause. An interruption goes first, because an exchange recorded earlier
// would otherwise be blamed for it. Next comes the last HTTP exchange, with its raw form passed
// along, and with no exchange at all the message is just `what`.
void tellFailure(CommandRun& run, const std::string& what)
{
    const std::optional<Exchange>& last = run.session.http().last();
    if (run.session.interrupted())
        run.out.problem(run.box + ": " + what + ": interrupted");
    else if (last)
        run.out.failure(run.box + ": " + what + ": " + last->plain(), last->raw());
    else
        run.out.problem(run.box + ": " + what);
}

// Starts a search whose callback collects the boxes, then runs the session until the search ends,
// enough boxes are found or the user interrupts. What was found goes into the result before any
// failure is returned, so a partial search still reports its boxes.
int runDiscover(CommandRun& run)
{
    Output& out = run.out;
    Api& api = run.session.api();
    const bool save = run.invocation.save;
    std::set<std::string> seen;
    nlohmann::json boxes = nlohmann::json::array();
    // Filled by the final report alone. While it is empty the search counts as still running,
    // which decides both when to stop waiting and whether to cancel.
    std::optional<ScanReport> end;

    if (save) {
        // The registry saves each box as it is found; the folder must be there for that.
        std::error_code ignored;
        std::filesystem::create_directories(run.invocation.globals.documents, ignored);
        out.note("searching for " + seconds(run.invocation.listenMs) + "; boxes found are added to the saved list in " + run.invocation.globals.documents.string());
    } else {
        out.note("searching for " + seconds(run.invocation.listenMs) + "...");
    }
    api.client().findBoxes({ .callback = [&](const ScanReport& report) {
                                if (report.scanFinished) {
                                    end = report;
                                    return;
                                }
                                // A box may answer more than once; it is one box.
                                if (!seen.insert(report.ip).second)
                                    return;
                                // Has three states: empty when nothing is being saved, so "new" is
                                // left out of the JSON; true for a box just added; false for one
                                // that was on the list already.
                                std::optional<bool> added;
                                if (save)
                                    added = api.saveStbIp(report.ip);
                                nlohmann::json box = { { "ip", report.ip }, { "port", report.port } };
                                if (added)
                                    box["new"] = *added;
                                boxes.push_back(box);
                                out.line(report.ip + (added ? (*added ? "  (added to the saved boxes)" : "  (saved already)") : ""));
                            },
        .time = static_cast<double>(run.invocation.listenMs) });
    // Zero means no limit, so the search runs its full time. With 2, the wait ends at the second
    // distinct address; repeated answers don't count, since seen is a set.
    const size_t enough = static_cast<size_t>(run.invocation.until);
    run.session.run([&] { return end.has_value() || (enough > 0 && seen.size() >= enough); });
    // The callback refers to local variables of this function, so a search that has not finished
    // must be cancelled before they go away.
    if (!end)
        api.client().cancelFindBoxes();

    out.result["boxes"] = boxes;
    out.result["answers"] = end ? end->counter : 0;
    int status = exitOk;
    // Writes only if at least one box is new; when all were known already, the file is left alone.
    if (save && std::any_of(boxes.begin(), boxes.end(), [](const nlohmann::json& box) { return box.value("new", false); })) {
        // The app does not look at whether its save worked; here a box that was not saved is a failure.
        const engine::Files files { .documentsDir = run.invocation.globals.documents };
        if (!files::saveTable(files, toJson(run.session.saveData()), "data.js")) {
            out.problem("the saved boxes could not be written to " + (run.invocation.globals.documents / "data.js").string());
            status = exitFailed;
        }
    }
    // Comes before the check for an empty list, so a search cut short is not reported as one that
    // nobody answered.
    if (run.session.interrupted()) {
        out.problem("the search was interrupted");
        return exitFailed;
    }
    if (boxes.empty()) {
        out.problem("no box answered the search within " + seconds(run.invocation.listenMs));
        return exitFailed;
    }
    out.note(std::to_string(boxes.size()) + (boxes.size() == 1 ? " box answered" : " boxes answered"));
    return status;
}

// Works from the saved state alone, without a session or any request. An empty list is a note and
// not a failure.
int runBoxes(const Invocation& invocation, Output& out)
{
    const SaveData saved = readSavedState(invocation.globals.documents);
    nlohmann::json boxes = nlohmann::json::array();
    // 7 is the length of "ADDRESS", the least the column can be. Names start two past the widest
    // entry: with a width of 12 the header gets 7 + 7 characters and a 9-character address 9 + 5,
    // both 14.
    size_t width = 7;
    for (const BoxEntry& entry : saved.stbList)
        width = std::max(width, entry.ip.size());
    if (!saved.stbList.empty())
        out.line("ADDRESS" + std::string(width - 7 + 2, ' ') + "NAME");
    for (const BoxEntry& entry : saved.stbList) {
        const bool active = entry.ip == saved.stbActive;
        nlohmann::json box = { { "ip", entry.ip }, { "name", entry.name }, { "active", active } };
        // Left out when the saved entry has no such value, so that unknown is not mistaken for
        // false.
        if (entry.isInRange)
            box["isInRange"] = *entry.isInRange;
        boxes.push_back(box);
        out.line(entry.ip + std::string(width - entry.ip.size() + 2, ' ') + entry.name + (active ? "  (active)" : ""));
    }
    if (saved.stbList.empty())
        out.note("no saved boxes in " + invocation.globals.documents.string() + " (kalvo-cli discover --save adds the boxes it finds)");
    out.result["boxes"] = boxes;
    // noBoxAddress stands for having no active box and becomes null in the JSON.
    out.result["active"] = saved.stbActive == noBoxAddress ? nlohmann::json(nullptr) : nlohmann::json(saved.stbActive);
    return exitOk;
}

// Asks the Api whether the box is in range and waits for the callback. If the wait ends without an
// answer, as an interruption can cause, inRange stays empty and counts as a no.
int runProbe(CommandRun& run)
{
    std::optional<bool> inRange;
    run.session.api().isBoxInRange([&](bool answer) { inRange = answer; }, run.session.box());
    run.session.run([&] { return inRange.has_value(); });
    run.out.result["box"] = run.session.box();
    run.out.result["inRange"] = inRange.value_or(false);
    if (inRange.value_or(false)) {
        run.out.line(run.box + " answers");
        return exitOk;
    }
    const std::optional<Exchange>& last = run.session.http().last();
    std::string why = "does not answer";
    // The last exchange went through without an error and the check still said no, so something is
    // listening at that address.
    if (last && !last->isError)
        why = "answers, but not as a Kalvo Player box does";
    tellFailure(run, why);
    return exitFailed;
}

}
