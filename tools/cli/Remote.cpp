// Keys, typed text, the channel switch by number, and the box's state.

#include "tools/cli/Commands.h"

#include "app/libs/api/replies.h"

namespace kalvo::cli {

namespace {

std::string joined(const std::vector<std::string>& words, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && i < words.size(); ++i)
        text += (i ? " " : "") + words[i];
    return text;
}

}

// Sends the keys as a chain: the reply to one key starts the next, and the session's loop turns
// until the chain ends. The list must hold at least one key, since the first is read before its
// size is looked at.
int runKeys(CommandRun& run)
{
    const std::vector<std::string>& keys = run.invocation.keys;
    const bool typing = run.invocation.command == Command::text;
    Api& api = run.session.api();
    // One key at a time: the next goes when the box has answered the last, so the box gets
    // them in order (side by side, the requests could overtake one another).
    size_t sent = 0;
    std::optional<Exchange> refused;
    // A std::function rather than a plain lambda, because the reply handler has to call it again
    // by name.
    std::function<void()> sendNext = [&] {
        api.sendKey(keys[sent], [&](const engine::HttpReply& reply, const Value&) {
            if (reply.status < 200 || reply.status >= 300) {
                // Returning here breaks the chain and leaves `sent` at the refused key, so that
                // keys[sent] names it in the message below.
                refused = run.session.http().last();
                return;
            }
            // `sent` is both the count of accepted keys and the index of the next one. With three
            // keys and the second refused it stays at 1: one key is reported as sent, and keys[1]
            // as the one not taken.
            if (++sent < keys.size())
                sendNext();
        });
    };
    sendNext();
    // The loop can also stop with neither condition met, on an interruption or when nothing is
    // left to wait for; the code below handles that as a failure too.
    run.session.run([&] { return sent == keys.size() || refused; });

    run.out.result["box"] = run.session.box();
    run.out.result["sent"] = std::vector<std::string>(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(sent));
    if (typing)
        run.out.result["text"] = run.invocation.text;
    if (sent == keys.size()) {
        if (typing)
            run.out.line("typed \"" + run.invocation.text + "\" on " + run.box + " (" + std::to_string(keys.size()) + (keys.size() == 1 ? " key)" : " keys)"));
        else
            run.out.line("sent " + joined(keys, keys.size()) + " to " + run.box);
        return exitOk;
    }
    std::string text = run.box + " did not take the key \"" + keys[sent] + "\"";
    std::vector<std::string> raw;
    // With no refusal recorded, the last exchange is the best account of what went wrong.
    const std::optional<Exchange> last = refused ? refused : run.session.http().last();
    // A refusal that came before the interruption is the real reason, so it is reported instead.
    if (run.session.interrupted() && !refused)
        text += ": interrupted";
    else if (last) {
        text += ": " + last->plain();
        raw = last->raw();
    }
    text += sent ? "; sent before it: " + joined(keys, sent) : "; nothing was sent before it";
    run.out.failure(text, raw);
    return exitFailed;
}

// Switches the channel digit by digit and judges the result from two tallies: the replies handed
// to the callback and the exchanges that failed.
int runZap(CommandRun& run)
{
    const std::string& number = run.invocation.number;
    size_t answered = 0;
    size_t failed = 0;
    std::vector<Exchange> problems;
    // Every digit goes out on its 200 ms beat whatever the box answers; each exchange is counted.
    run.session.http().onExchange = [&](const Exchange& exchange) {
        if (!exchange.isSuccess()) {
            ++failed;
            problems.push_back(exchange);
        }
    };
    run.session.api().zapProgram([&](const engine::HttpReply&, const Value&) { ++answered; }, number);
    // Without a condition this runs until no request and no timer is left, so the pauses between
    // digits do not end it early.
    run.session.run();
    // The hook refers to local variables of this function, so it must be gone before they are.
    run.session.http().onExchange = nullptr;

    run.out.result["box"] = run.session.box();
    run.out.result["number"] = number;
    // Both tests are needed: an interrupted run may have no failed exchange and still lack
    // answers. Channel "205" needs three.
    if (failed == 0 && answered == number.size()) {
        run.out.line("switched " + run.box + " to channel " + number);
        return exitOk;
    }
    for (const Exchange& problem : problems)
        run.out.failure(run.box + ": a digit of channel " + number + " did not arrive: " + problem.plain(), problem.raw());
    if (problems.empty())
        run.out.problem(run.box + ": the channel switch to " + number + " was interrupted");
    return exitFailed;
}

// Asks for the standby state and the volume in one run of the loop, then reports each by itself,
// so that one failure does not hide the other's answer. The exit code is a success only when both
// were read.
int runState(CommandRun& run)
{
    Api& api = run.session.api();
    // Two levels: the outer one is empty until the callback has come, the inner one when the box's
    // answer did not tell the state.
    std::optional<std::optional<bool>> standby;
    std::optional<Exchange> stateExchange;
    std::optional<Exchange> volumeExchange;
    std::optional<VolumeState> volume;
    run.session.http().onExchange = [&](const Exchange& exchange) {
        // Both requests share one hook, so the address tells them apart; whatever is not the state
        // request is kept as the volume's exchange.
        if (exchange.url.ends_with("/Main/State/get"))
            stateExchange = exchange;
        else
            volumeExchange = exchange;
    };
    api.getStbStatus([&](std::optional<bool> value) { standby = value; });
    api.volumeRequest("get", [&](const engine::HttpReply& reply, const Value&) {
        if (reply.status >= 200 && reply.status < 300 && !reply.bodyTooLarge)
            volume = replies::volume(reply.body);
    });
    run.session.run();
    run.session.http().onExchange = nullptr;

    Output& out = run.out;
    out.result["box"] = run.session.box();
    bool complete = true;
    // Reports one missing half and marks the whole run as incomplete. No exchange at all means
    // that the request never finished.
    const auto failed = [&](const std::optional<Exchange>& exchange, const std::string& what) {
        complete = false;
        if (!exchange)
            out.problem(run.box + ": " + what + ": interrupted");
        else
            out.failure(run.box + ": " + what + ": " + exchange->plain(), exchange->raw());
    };
    if (standby && stateExchange && stateExchange->isSuccess()) {
        // An unknown state is written as null and does not count as a failure: the box answered,
        // but did not say.
        out.result["standby"] = *standby ? nlohmann::json(**standby) : nlohmann::json(nullptr);
        out.line(std::string("standby: ") + (!*standby ? "unknown (the box did not say)" : **standby ? "yes" : "no"));
    } else {
        failed(stateExchange, "the state could not be read");
    }
    if (volume) {
        out.result["volume"] = volume->volume;
        out.result["muted"] = volume->muted;
        out.line("volume:  " + std::to_string(volume->volume));
        out.line(std::string("muted:   ") + (volume->muted ? "yes" : "no"));
    } else {
        failed(volumeExchange, "the volume could not be read");
    }
    return complete ? exitOk : exitFailed;
}

}
