// The programme guide of every channel for the days asked, fetched as the app fetches it: the
// day probes, the channel list, then one programme request per channel and day, one after
// another; written as XMLTV or JSON with whatever arrived.

#include "tools/cli/Guide.h"

#include "tools/cli/GuideExport.h"
#include "tools/cli/Progress.h"
#include "tools/cli/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

namespace kalvo::cli {

namespace {

// After this many requests in a row without any reply, the box is taken to be gone and the rest
// is not asked for (each would wait for its time-out).
constexpr int failuresBeforeGivingUp = 3;
// Channel days named in a summary of the same failure; --json lists them all.
constexpr size_t namesShown = 5;

// A channel's day that did not arrive whole.
struct ProgrammeProblem {
    std::string what;    // "Tele 5 (tele5) for day 0 (today)"
    Exchange exchange;
    bool noData = false; // nothing arrived (else: an error status with a list)
};

// What became of the programmes of `what` and why: "the programmes of X came cut off; none of
// them could be used", "... could not be read: nothing answers at its address". `each`: the
// reason is that of several channel days.
std::string programmesSentence(const ProgrammeProblem& problem, const std::string& what, bool each)
{
    const Exchange& exchange = problem.exchange;
    if (exchange.cutOff && problem.noData)
        return "the programmes of " + what + " came cut off" + (exchange.isError || each ? "" : " after " + std::to_string(exchange.bodySize) + " bytes") + "; none of them could be used";
    return "the programmes of " + what + (problem.noData ? " could not be read" : " came with an error status") + (each ? ", each time because " : ": ") + exchange.plain();
}

// Each problem goes whole into the result; standard error gets one line per kind of failure,
// since a box that fails one channel usually fails them all the same way.
void tellProgrammeProblems(Output& out, const std::string& box, const std::vector<ProgrammeProblem>& problems, bool verbose)
{
    std::vector<std::pair<std::string, std::vector<const ProgrammeProblem*>>> kinds;
    for (const ProgrammeProblem& problem : problems) {
        const std::string kind = (problem.noData ? "n" : "e") + (problem.exchange.cutOff ? std::string("cut off") : problem.exchange.outcome());
        auto found = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
        if (found == kinds.end())
            found = kinds.insert(kinds.end(), { kind, {} });
        found->second.push_back(&problem);
        out.problem(box + ": " + programmesSentence(problem, problem.what, false) + " (" + problem.exchange.describe() + ")", false);
    }
    for (const auto& [kind, group] : kinds) {
        const ProgrammeProblem& first = *group.front();
        std::vector<std::string> raw = first.exchange.raw();
        if (group.size() == 1) {
            out.message(box + ": " + programmesSentence(first, first.what, false));
        } else {
            std::string names;
            for (size_t i = 0; i < group.size() && i < namesShown; ++i)
                names += (i ? ", " : "") + group[i]->what;
            if (group.size() > namesShown)
                names += " and " + std::to_string(group.size() - namesShown) + " more";
            out.message(box + ": " + programmesSentence(first, std::to_string(group.size()) + " channel days", true) + ": " + names);
            raw.front().insert(0, "the first ");
        }
        if (verbose) {
            for (const std::string& line : raw)
                out.err() << "  " << terminalSafe(line) << '\n';
        }
    }
}

std::string dayText(Api& api, int day)
{
    std::string text = "day " + std::to_string(day);
    const std::string lable = api.returnDayLable(day);
    if (lable == "dzisiaj")
        return text + " (today)";
    const std::time_t midnight = api.helper().midnightOf(day);
    char date[32];
    const std::tm tm = engine::localTime(midnight);
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    return text + " (" + date + ")";
}

std::string channelText(const Channel& channel)
{
    return channel.name.empty() || channel.name == channel.id ? channel.id : channel.name + " (" + channel.id + ")";
}

}

int exportGuide(CommandRun& run, const GuideJob& job)
{
    Api& api = run.session.api();
    Output& out = run.out;
    WatchedHttp& http = run.session.http();
    const DayRange& range = job.days;
    const double startedMs = run.session.nowMs();
    // A sentence each, with the raw exchange behind it where one is to blame.
    struct Problem {
        std::string sentence;
        std::vector<std::string> raw;
    };
    std::vector<Problem> problems;
    std::vector<ProgrammeProblem> programmeProblems;
    const auto tell = [&](const std::string& sentence, const Exchange& exchange) {
        out.failure(sentence + ": " + exchange.plain(), exchange.raw());
    };
    out.result["box"] = run.session.box();

    // Where the XMLTV goes is settled first: nothing is asked of the box for a guide that could
    // not be written.
    std::unique_ptr<OutputFile> xmltv;
    if (job.xmltv) {
        std::string error;
        xmltv = *job.xmltv == "-" ? OutputFile::standardOutput() : OutputFile::open(*job.xmltv, error);
        if (!xmltv) {
            out.problem("the guide cannot be written to " + job.xmltv->string() + ": " + error);
            return exitOutputFailed;
        }
        if (xmltv->isStandardOutput() && out.json()) {
            out.problem("--json and --xmltv " + job.xmltv->string() + " would both go to standard output: give --xmltv a file");
            return exitUsage;
        }
    }

    // The day probes: which days the box has programme data for.
    std::vector<Exchange> probes;
    int unansweredInARow = 0;
    http.onExchange = [&](const Exchange& exchange) {
        probes.push_back(exchange);
        unansweredInARow = exchange.isError ? unansweredInARow + 1 : 0;
    };
    std::optional<bool> anyDay;
    api.getAvailableDays([&](bool any) { anyDay = any; });
    // A box that does not answer would be asked 14 times, each waiting for its time-out.
    run.session.run([&] { return anyDay.has_value() || unansweredInARow >= failuresBeforeGivingUp; });
    http.onExchange = nullptr;
    if (!anyDay && unansweredInARow >= failuresBeforeGivingUp) {
        tell(run.box + " does not answer", probes.back());
        return exitFailed;
    }
    if (!anyDay) {
        out.problem(run.box + ": the guide was interrupted while its days were being probed");
        return exitFailed;
    }
    std::vector<int> days;
    nlohmann::json dayList = nlohmann::json::array();
    for (int day = range.from; day <= range.to; ++day) {
        const bool available = std::any_of(api.returnAvailableDays().begin(), api.returnAvailableDays().end(), [&](const AvailableDay& d) { return d.whatDay == day; });
        if (available) {
            days.push_back(day);
            dayList.push_back({ { "whatDay", day }, { "lable", api.returnDayLable(day) } });
        } else if (!range.allAvailable) {
            const size_t probe = static_cast<size_t>(day - firstDay);
            problems.push_back({ run.box + " has no programme data for " + dayText(api, day), probe < probes.size() ? probes[probe].raw() : std::vector<std::string>() });
        }
    }
    out.result["days"] = dayList;
    if (days.empty() && range.allAvailable)
        problems.push_back({ run.box + " has programme data for none of days " + std::to_string(range.from) + " to " + std::to_string(range.to), probes.empty() ? std::vector<std::string>() : probes.front().raw() });

    std::optional<std::string> listed;
    api.getChannelsList([&](std::string_view outcome) { listed = std::string(outcome); });
    run.session.run([&] { return listed.has_value(); });
    if (listed != outcome::success) {
        for (const Problem& problem : problems)
            out.failure(problem.sentence, problem.raw);
        tellFailure(run, run.session.interrupted() ? "the guide was interrupted" : "the channel list could not be read");
        return exitFailed;
    }

    // The channels, each once: a repeated id would only fetch the same programmes again.
    std::vector<Channel> channels;
    std::vector<XmltvChannel> records;
    std::set<std::string> ids;
    for (const Channel& channel : api.returnChannelsList()) {
        if (job.wanted && !job.wanted(channel))
            continue;
        if (!ids.insert(channel.id).second) {
            problems.push_back({ run.box + " lists the channel id \"" + channel.id + "\" more than once; the first is kept", {} });
            continue;
        }
        channels.push_back(channel);
        records.push_back({ .id = channel.id, .zap = channel.zap, .name = channel.name, .logo = api.channelLogoAddress(channel.id) });
    }

    GuideExport::Documents documents { .xmltv = xmltv.get(), .json = out.json(), .generator = job.generator };
    if (job.startsWithinDays && !days.empty())
        documents.starts = std::pair<int64_t, int64_t>(api.helper().midnightOf(days.front()), api.helper().midnightOf(days.back() + 1));
    GuideExport guide(records, documents, std::filesystem::temp_directory_path());
    if (!guide.isReady()) {
        out.problem("no temporary file could be made in " + std::filesystem::temp_directory_path().string() + " for the guide");
        return exitFailed;
    }

    // Channel by channel, each with all its days, so that a channel is complete early and can
    // be written away. One request is on the wire at a time, as the app sends them; but the
    // next one goes out as soon as a reply has come, before that reply is read and written, so
    // that the box works on the next while this one is handled.
    std::vector<Helper::Window> windows;
    for (int day : days)
        windows.push_back(api.helper().dayWindow(day));
    const size_t total = channels.size() * days.size();
    size_t sent = 0, done = 0;
    int failuresInARow = 0;
    bool gaveUp = false;
    ProgressBar progress(std::cerr, !out.quiet() && ProgressBar::isTerminal(stderr), ProgressBar::terminalWidth(stderr));
    progress.update(0, total, "", run.session.nowMs());
    std::function<void()> sendNext = [&] {
        const size_t index = sent++;
        const size_t c = index / days.size(), d = index % days.size();
        http.send(api.programmeRequest(channels[c].id, windows[d]), [&, c, d](const engine::HttpReply& reply) {
            // After this many requests in a row without any reply, the box is taken to be gone.
            failuresInARow = reply.isError ? failuresInARow + 1 : 0;
            gaveUp = failuresInARow >= failuresBeforeGivingUp;
            if (sent < total && !gaveUp && !run.session.interrupted()) {
                sendNext();
                run.session.flush();
            }
            const Channel& channel = channels[c];
            const bool read = !reply.isError && !reply.bodyTooLarge && guide.addDay(reply.body);
            // Only a reply that could not be read is looked at again for having been cut off.
            const Exchange& exchange = read ? *http.lastSeen() : *http.last();
            if (!read || !exchange.isSuccess())
                programmeProblems.push_back({ channelText(channel) + " for " + dayText(api, days[d]), exchange, !read });
            ++done;
            if (d + 1 == days.size())
                guide.endChannel();
            progress.update(done, total, "day " + std::to_string(days[d]) + "  " + channel.name, run.session.nowMs());
        });
    };
    if (total > 0)
        sendNext();
    run.session.run([&] { return done == total || gaveUp; });
    progress.finish();
    guide.finish();
    if (gaveUp)
        problems.push_back({ run.box + " stopped answering; " + std::to_string(total - done) + " of " + std::to_string(total) + " programme requests were not sent", {} });
    else if (done < total)
        problems.push_back({ run.box + ": the guide was interrupted; " + std::to_string(total - done) + " of " + std::to_string(total) + " programme requests did not finish", {} });

    out.result["channelCount"] = guide.channelCount();
    out.result["programmeCount"] = guide.programmeCount();
    bool written = true;
    if (xmltv) {
        out.result["undatedProgrammeCount"] = guide.undatedCount();
        if (!xmltv->isStandardOutput())
            out.result["xmltv"] = xmltv->name();
        written = xmltv->commit();
    }
    if (out.json())
        out.documentWriter = [&guide](std::ostream& stream, const nlohmann::json& head) { guide.writeJson(stream, head); };

    for (const Problem& problem : problems)
        out.failure(problem.sentence, problem.raw);
    tellProgrammeProblems(out, run.box, programmeProblems, run.invocation.globals.verbose);
    if (!written) {
        // Told once, and nothing claims it was written.
        out.problem("the guide could not be written to " + xmltv->name() + ": " + xmltv->error());
        return out.finish(exitOutputFailed);
    }
    const int left = guide.channelCount() - guide.channelsWithProgrammes();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", (run.session.nowMs() - startedMs) / 1000);
    out.note("wrote " + std::to_string(guide.channelsWithProgrammes()) + " channels and " + std::to_string(guide.programmeCount()) + " programmes of " + std::to_string(days.size()) + (days.size() == 1 ? " day" : " days") + " to " + (xmltv ? xmltv->name() : std::string("standard output")) + " in " + seconds
        + (left > 0 && xmltv ? "; " + std::to_string(left) + " channels without programmes are left out of the XMLTV" : "")
        + (guide.undatedCount() > 0 && xmltv ? "; " + std::to_string(guide.undatedCount()) + " programmes whose times are no dates are left out of the XMLTV" : ""));
    // The JSON document is written here, while the spill file it is made of is still there.
    return out.finish(problems.empty() && programmeProblems.empty() ? exitOk : exitFailed);
}

int runGuide(CommandRun& run)
{
    const Invocation& invocation = run.invocation;
    GuideJob job { .days = invocation.days };
    // Without --xmltv or --json the guide goes to standard output as XMLTV.
    if (invocation.xmltv || !run.out.json())
        job.xmltv = invocation.xmltv.value_or("-");
    return exportGuide(run, job);
}

}
