/*
 * Checks how a Lifetime bounds the work started by its owner. Handles given to keep() are
 * cancelled when it ends, callbacks wrapped by guard() go quiet, and a scope() ends with its owner
 * or earlier by itself. The tests start timers or scripted requests, end the lifetime at a chosen
 * moment and then advance virtual time past the point where the work would have run.
 */
#include "engine/core/Lifetime.h"
#include "engine/net/ScriptedHttp.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

TEST(LifetimeTest, TheEndCancelsWhatIsKeptSilencesWhatIsGuardedAndStopsWhatComesAfter)
{
    TestEngine t;
    Lifetime lifetime;
    int fired = 0;
    lifetime.keep(t->scheduler().after(10, [&] { ++fired; }));
    auto later = lifetime.guard([&](int n) { fired += n; });
    lifetime.end();
    // A guarded callback can still be called after the end, it just does nothing; otherwise this
    // would add 5 to the counter.
    later(5);
    t.advance(20);
    EXPECT_EQ(fired, 0);

    // Kept after the end: cancelled at once, so it never fires either.
    auto late = lifetime.keep(t->scheduler().after(10, [&] { ++fired; }));
    EXPECT_FALSE(late.isActive());
    t.advance(20);
    EXPECT_EQ(fired, 0);
}

TEST(LifetimeTest, AnOwnerThatStartsThousandsOfShortThingsKeepsOnlyThoseStillRunning)
{
    TestEngine t;
    Lifetime lifetime;
    int fired = 0;
    for (int i = 0; i < 2000; ++i) {
        lifetime.keep(t->scheduler().after(10, [&] { ++fired; }));
        // Each timer is due after 10 ms, so it has fired before the next one is kept. If finished
        // handles stayed in the list, it would hold 2001 entries at the end instead of the single
        // one still waiting.
        t.advance(20);
    }
    lifetime.keep(t->scheduler().after(10, [&] { ++fired; }));
    EXPECT_EQ(fired, 2000);
    EXPECT_EQ(lifetime.keptCount(), 1u);
}

TEST(LifetimeTest, AScopeEndsOnItsOwnWhenReplacedOrWithItsOwnerAndNoSooner)
{
    struct Case {
        const char* name;
        void (*end)(Lifetime& owner, Lifetime& scope);
        // Whether the owner's own timer still fires. Ending or replacing the scope must leave the
        // owner's work alone, so this is false only when the owner itself ends.
        bool ownerReached;
    };
    const Case cases[] = {
        { "scope ended", [](Lifetime&, Lifetime& scope) { scope.end(); }, true },
        { "scope replaced by a new one", [](Lifetime& owner, Lifetime& scope) { scope = owner.scope(); }, true },
        { "owner ended", [](Lifetime& owner, Lifetime&) { owner.end(); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        Lifetime owner;
        Lifetime scope = owner.scope();
        bool ownerReached = false, scopeReached = false, guardReached = false;
        owner.keep(t->scheduler().after(10, [&] { ownerReached = true; }));
        scope.keep(t->scheduler().after(10, [&] { scopeReached = true; }));
        auto later = scope.guard([&] { guardReached = true; });
        // Stops at 5 ms, while both timers due at 10 are still pending. The later advance goes to
        // 15, so whichever timer was not cancelled has fired by then.
        t.advance(5);
        c.end(owner, scope);
        later();
        t.advance(10);
        EXPECT_EQ(ownerReached, c.ownerReached);
        EXPECT_FALSE(scopeReached);
        EXPECT_FALSE(guardReached);
        // A scope made once its owner has ended is over from the start.
        EXPECT_EQ(owner.scope().hasEnded(), owner.hasEnded());
    }
}

TEST(LifetimeTest, ARestartedTimerFiresOnceAtItsNewTime)
{
    TestEngine t;
    std::vector<double> fired;
    Restartable<TimerHandle> settle;
    settle = t->scheduler().after(100, [&] { fired.push_back(t->scheduler().now()); });
    t.advance(60);
    // Assigning a new timer cancels the one held before. The first was due at 100; the second, set
    // at 60, is due at 160. The list being empty at 159 proves that the first never fired.
    settle = t->scheduler().after(100, [&] { fired.push_back(t->scheduler().now()); });
    t.advance(99);
    EXPECT_TRUE(fired.empty());
    t.advance(1);
    EXPECT_EQ(fired, std::vector<double> { 160 });
}

TEST(LifetimeTest, AnsweredRequestsLeaveTheKeptListAndOneInFlightIsCancelledAtTheEnd)
{
    TestEngine t;
    auto& http = t.http();
    http.when("/answered", ScriptedHttp::ok("{}"));
    Lifetime lifetime;
    int answers = 0;
    for (int i = 0; i < 1000; ++i) {
        lifetime.keep(sendRequest(http, { .url = "http://127.0.0.1/answered" }, [&](const HttpReply&) { ++answers; }));
        t.advance(1);
    }
    // No rule matches this path, so the request stays in flight and is the only one still kept
    // after the thousand answered ones.
    auto waiting = lifetime.keep(sendRequest(http, { .url = "http://127.0.0.1/waiting" }, [&](const HttpReply&) { ++answers; }));
    EXPECT_EQ(answers, 1000);
    EXPECT_EQ(lifetime.keptCount(), 1u);
    EXPECT_TRUE(waiting.isActive());

    // Ending the lifetime cancels the request in the client itself, and the long advance
    // afterwards shows that no late callback comes.
    lifetime.end();
    EXPECT_TRUE(http.sent().back().cancelled);
    t.advance(40000);
    EXPECT_EQ(answers, 1000);
}
