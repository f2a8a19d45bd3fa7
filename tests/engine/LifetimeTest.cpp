#include "engine/core/Lifetime.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(LifetimeTest, TheEndCancelsWhatIsKeptSilencesWhatIsGuardedAndStopsWhatComesAfter)
{
    TestEngine t;
    Lifetime lifetime;
    int fired = 0;
    lifetime.keep(t->scheduler().after(10, [&] { ++fired; }));
    auto later = lifetime.guard([&](int n) { fired += n; });
    lifetime.end();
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
        t.advance(20);
    }
    lifetime.keep(t->scheduler().after(10, [&] { ++fired; }));
    EXPECT_EQ(fired, 2000);
    EXPECT_EQ(lifetime.keptCount(), 1u);
}
