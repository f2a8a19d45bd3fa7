// The channel list, and the box's reminders and recordings: listing, adding and deleting
// them as the programme details popup does.

#include "tools/cli/Commands.h"

#include "app/libs/api/replies.h"

namespace kalvo::cli {

namespace {

// Any command other than these three counts as a reminder command, so the handlers that work for
// both kinds need only this one answer to choose their request and wording.
bool isRecording(Command command)
{
    return command == Command::recordings || command == Command::record || command == Command::unrecord;
}

// A reminder or a recording, as both lists give them.
struct ListEntry {
    std::string id;
    std::string name;
    // In milliseconds, while commands and the JSON result use seconds: 1700000000000 here is
    // 1700000000 there.
    int64_t startMs = 0;
};

// Brings both kinds of reply to one shape, so that the callers need not know which they asked for.
// A body that cannot be read gives nothing, which is not the same as an empty list: that one is a
// valid answer.
std::optional<std::vector<ListEntry>> readList(bool recordings, std::string_view body)
{
    std::vector<ListEntry> entries;
    if (recordings) {
        auto timers = replies::timers(body);
        if (!timers)
            return std::nullopt;
        for (Timer& timer : *timers)
            entries.push_back({ std::move(timer.id), std::move(timer.name), timer.startTime });
    } else {
        auto reminders = replies::reminders(body);
        if (!reminders)
            return std::nullopt;
        for (Reminder& reminder : *reminders)
            entries.push_back({ std::move(reminder.id), std::move(reminder.name), reminder.endTime });
    }
    return entries;
}

// Why an exchange failed: plainly, and the request with the box's raw answer.
struct Failed {
    std::string plain;
    std::vector<std::string> raw;
};

// Tries the sources in order of how closely they explain the failure: the exchange itself, then an
// interruption, then the session's last exchange, then a fixed sentence. The interruption is asked
// about before the last exchange, so a run that was stopped is not blamed on an earlier request.
Failed failedOf(CommandRun& run, const std::optional<Exchange>& exchange)
{
    if (exchange)
        return { exchange->plain(), exchange->raw() };
    if (run.session.interrupted())
        return { "interrupted", {} };
    if (const std::optional<Exchange>& last = run.session.http().last())
        return { last->plain(), last->raw() };
    return { "no reply came", {} };
}

// Asks for the list of reminders or recordings on the channel; the answer is the list, or
// nothing with the reason in `failure`.
std::optional<std::vector<ListEntry>> fetchList(CommandRun& run, bool recordings, const std::string& channel, Failed& failure)
{
    std::optional<std::vector<ListEntry>> list;
    // Kept apart from `list`, because a reply with an error status or an unreadable body must end
    // the wait too.
    bool answered = false;
    auto onReply = [&](const engine::HttpReply& reply, const Value&) {
        answered = true;
        // The body is parsed only for a 2xx status and when it was not too large; otherwise `list`
        // stays unset and the exchange is told as the failure.
        if (reply.status >= 200 && reply.status < 300 && !reply.bodyTooLarge)
            list = readList(recordings, reply.body);
        if (!list)
            failure = failedOf(run, run.session.http().last());
    };
    Api& api = run.session.api();
    if (recordings)
        api.recGet(onReply, channel);
    else
        api.reminderGet(onReply, channel);
    run.session.run([&] { return answered; });
    // The run can end before the callback was called; `failure` has not been filled in that case.
    if (!answered)
        failure = failedOf(run, std::nullopt);
    return list;
}

// Gives the start twice, as seconds for programs and as local time text for people, both cut down
// from milliseconds by whole division.
nlohmann::json entryJson(const ListEntry& entry)
{
    return { { "id", entry.id }, { "name", entry.name }, { "startTime", entry.startMs / 1000 }, { "start", localTimeText(static_cast<std::time_t>(entry.startMs / 1000)) } };
}

// Sends one command request and waits for its reply; the reply's exchange, or nothing when
// no reply came.
template <typename Send>
std::optional<Exchange> exchangeOf(CommandRun& run, Send send)
{
    std::optional<Exchange> exchange;
    send([&](const engine::HttpReply&, const Value&) { exchange = run.session.http().last(); });
    run.session.run([&] { return exchange.has_value(); });
    return exchange;
}

// Why the box did not do what was asked: a refusal in its words where it gave some.
std::string refusalOf(const Exchange& exchange, const std::string& what, bool adding)
{
    // These cases are not refusals with a reason of their own, so the exchange's general sentence
    // serves.
    if (exchange.isError || exchange.isSuccess() || exchange.status >= 500)
        return exchange.plain();
    // A conflict means something only when adding. A box message containing "already" becomes "one
    // is set already"; another, say "overlap", becomes "it clashes with another (overlap)", and an
    // empty one leaves out the brackets.
    if (exchange.status == 409 && adding)
        return exchange.boxMessage.find("already") != std::string::npos ? "one is set already" : "it clashes with another" + (exchange.boxMessage.empty() ? std::string() : " (" + exchange.boxMessage + ")");
    if (exchange.status == 404 && !adding)
        return "it has no such " + what;
    // Any other status is told in the box's words, or as a bare "HTTP 403" when it sent none.
    return exchange.boxMessage.empty() ? "HTTP " + std::to_string(exchange.status) : exchange.boxMessage;
}

// A 4xx answer means the box understood and said no, which is worded as "refused"; a failed
// exchange or a 5xx status is worded as something not done.
bool isRefusal(const Exchange& exchange)
{
    return !exchange.isError && exchange.status >= 400 && exchange.status < 500;
}

}

// The callback brings only an outcome; the channels themselves are then taken from the Api object,
// so they are read after the outcome has proved to be success.
int runChannels(CommandRun& run)
{
    Api& api = run.session.api();
    std::optional<std::string> outcome;
    // Copied into a string, because the view need not outlive the callback.
    api.getChannelsList([&](std::string_view result) { outcome = std::string(result); });
    run.session.run([&] { return outcome.has_value(); });
    run.out.result["box"] = run.session.box();
    // An outcome that never came is unset and compares unequal to success, so it takes this path
    // as well.
    if (outcome != outcome::success) {
        tellFailure(run, "the channel list could not be read");
        return exitFailed;
    }
    nlohmann::json channels = nlohmann::json::array();
    // The titles are an ordinary first row, so they count towards the column widths.
    std::vector<std::vector<std::string>> rows { { "ZAP", "ID", "NAME" } };
    for (const Channel& channel : api.returnChannelsList()) {
        channels.push_back({ { "id", channel.id }, { "zap", channel.zap }, { "name", channel.name }, { "logo", api.channelLogoAddress(channel.id) } });
        rows.push_back({ channel.zap, channel.id, channel.name });
    }
    // The lines are built in either mode; Output drops them when JSON was asked for.
    for (const std::string& line : tableLines(rows))
        run.out.line(line);
    run.out.result["channels"] = channels;
    return exitOk;
}

// Serves both lists: `recordings` picks the request, and `what` is used in the messages and as the
// member name in the result.
int runReminderList(CommandRun& run)
{
    const bool recordings = isRecording(run.invocation.command);
    const char* what = recordings ? "recordings" : "reminders";
    Failed failure;
    const auto list = fetchList(run, recordings, run.invocation.channel, failure);
    run.out.result["box"] = run.session.box();
    run.out.result["channel"] = run.invocation.channel;
    if (!list) {
        run.out.failure(run.box + ": the " + what + " on " + run.invocation.channel + " could not be read: " + failure.plain, failure.raw);
        return exitFailed;
    }
    // Made an array at once, so that an empty list is written as [] and not as null.
    nlohmann::json entries = nlohmann::json::array();
    std::vector<std::vector<std::string>> rows { { "ID", "START", "PROGRAMME" } };
    for (const ListEntry& entry : *list) {
        entries.push_back(entryJson(entry));
        rows.push_back({ entry.id, localTimeText(static_cast<std::time_t>(entry.startMs / 1000)), entry.name });
    }
    run.out.result[what] = entries;
    // An empty list is a success: people get a remark instead of a lone title row, and the exit
    // code stays exitOk.
    if (list->empty())
        run.out.note(std::string("no ") + what + " on " + run.invocation.channel);
    else
        for (const std::string& line : tableLines(rows))
            run.out.line(line);
    return exitOk;
}

// Succeeds only when the box accepts the request and its list, fetched afterwards, holds an entry
// with the requested start. The box, channel and start go into the result before anything is sent,
// so a failed run still tells what it was about.
int runReminderAdd(CommandRun& run)
{
    const bool recording = isRecording(run.invocation.command);
    const std::string& channel = run.invocation.channel;
    const std::time_t start = run.invocation.start;
    const std::string when = localTimeText(start);
    const char* what = recording ? "recording" : "reminder";
    Api& api = run.session.api();
    run.out.result["box"] = run.session.box();
    run.out.result["channel"] = channel;
    run.out.result["startTime"] = static_cast<int64_t>(start);

    // Every caller of the app passes 0: a conflict is the box's to report.
    const std::optional<Exchange> added = exchangeOf(run, [&](Api::CommandCallback callback) {
        if (recording)
            api.recAdd(std::move(callback), channel, start, 0);
        else
            api.reminderAdd(std::move(callback), channel, start, 0);
    });
    // `added` is unset when no reply came, so it is tested before each use; failedOf takes it
    // either way.
    if (!added || !added->isSuccess()) {
        const Failed failed = failedOf(run, added);
        if (added && isRefusal(*added))
            run.out.failure(run.box + " refused the " + what + " on " + channel + " at " + when + ": " + refusalOf(*added, what, true), failed.raw);
        else
            run.out.failure(run.box + " did not set the " + what + " on " + channel + " at " + when + ": " + failed.plain, failed.raw);
        return exitFailed;
    }
    // As the details popup does, the list is read again to show what the box now holds.
    Failed failure;
    const auto list = fetchList(run, recording, channel, failure);
    if (!list) {
        run.out.failure(run.box + " answered the " + what + " on " + channel + " at " + when + ", but its list could not be read: " + failure.plain, failure.raw);
        return exitFailed;
    }
    for (const ListEntry& entry : *list) {
        // Widened to 64 bits before multiplying, so the product of seconds and 1000 is not cut
        // short where time_t is narrower.
        if (entry.startMs == static_cast<int64_t>(start) * 1000) {
            run.out.result[what] = entryJson(entry);
            run.out.line(std::string(recording ? "recording" : "reminder") + " " + entry.id + " set on " + channel + " at " + when + ": " + entry.name);
            return exitOk;
        }
    }
    // A success reply without a matching entry still counts as a failure. `added` is known to be
    // set here, and its raw answer is shown because the list itself was read without trouble.
    run.out.failure(run.box + " answered the " + what + " on " + channel + " at " + when + ", but it is not in the box's list", added->raw());
    return exitFailed;
}

// Needs only the id, not the channel, and takes a success reply as proof: unlike adding, it does
// not read the list again.
int runReminderDelete(CommandRun& run)
{
    const bool recording = isRecording(run.invocation.command);
    const std::string& id = run.invocation.id;
    const char* what = recording ? "recording" : "reminder";
    Api& api = run.session.api();
    run.out.result["box"] = run.session.box();
    run.out.result["id"] = id;
    const std::optional<Exchange> deleted = exchangeOf(run, [&](Api::CommandCallback callback) {
        if (recording)
            api.recDelete(std::move(callback), id);
        else
            api.reminderDelete(std::move(callback), id);
    });
    // No reply, a refusal and any other failure all end in exitFailed; they differ only in the
    // sentence, where a 404 reads "it has no such recording" or "it has no such reminder".
    if (!deleted || !deleted->isSuccess()) {
        const Failed failed = failedOf(run, deleted);
        if (deleted && isRefusal(*deleted))
            run.out.failure(run.box + " refused to delete the " + what + " " + id + ": " + refusalOf(*deleted, what, false), failed.raw);
        else
            run.out.failure(run.box + " did not delete the " + what + " " + id + ": " + failed.plain, failed.raw);
        return exitFailed;
    }
    run.out.line(std::string(what) + " " + id + " deleted on " + run.box);
    return exitOk;
}

}
