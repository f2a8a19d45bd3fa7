#include "app/libs/api/ProgrammeQueue.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::ScriptedHttp;

namespace {

// A queue whose handlers write what they see into one journal: "<name>" when a reply is
// handled, "sent <name>" when a request went out (read from the transport's log).
struct Queue {
    engine::TestEngine t;
    kalvo::ProgrammeQueue queue { t.http() };
    std::vector<std::string> journal;
    size_t logged = 0;

    Queue() { t.http().when("/", ScriptedHttp::ok("", 10)); }

    void noteSent()
    {
        for (; logged < t.http().sent().size(); ++logged)
            journal.push_back("sent " + t.http().sent()[logged].request.url.substr(std::string("http://box/").size()));
    }
    // Queues `name`; its handler then runs `then` (which may queue more).
    void add(const std::string& name, std::function<void()> then = {})
    {
        queue.queueRequest({ .url = "http://box/" + name }, [this, name, then](const engine::HttpReply&) {
            noteSent();
            journal.push_back(name);
            EXPECT_EQ(t.http().pending().size(), 0u) << "a request in flight while " << name << " is handled";
            if (then)
                then();
            noteSent(); // what the handler's own queueing sent, before it returned
            journal.push_back("end " + name);
        });
        noteSent();
    }
};

}

TEST(ProgrammeQueueReentry, ARequestQueuedByAHandlerGoesOutOnceTheHandlerHasReturned)
{
    struct Case {
        const char* name;
        std::function<void(Queue&)> run;
        std::vector<std::string> journal;
    };
    const std::vector<Case> cases {
        { "the last handler queues one",
            [](Queue& q) { q.add("a", [&q] { q.add("b"); }); },
            { "sent a", "a", "end a", "sent b", "b", "end b" } },
        { "a handler queues two behind one waiting",
            [](Queue& q) {
                q.add("a", [&q] {
                    q.add("c");
                    q.add("d");
                });
                q.add("b");
            },
            { "sent a", "a", "end a", "sent b", "b", "end b", "sent c", "c", "end c", "sent d", "d", "end d" } },
        { "a handler resets and queues",
            [](Queue& q) {
                q.add("a", [&q] {
                    q.queue.reset();
                    q.add("c");
                });
                q.add("b");
            },
            { "sent a", "a", "end a", "sent c", "c", "end c" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue q;
        c.run(q);
        q.t.advance(1000);
        q.noteSent();
        EXPECT_EQ(q.journal, c.journal);
        EXPECT_TRUE(q.queue.isIdle());
        EXPECT_EQ(q.queue.queuedSinceReset(), 0u);

        // Idle again, the queue sends the next request at once.
        q.journal.clear();
        q.add("later");
        EXPECT_EQ(q.journal, std::vector<std::string> { "sent later" });
    }
}
