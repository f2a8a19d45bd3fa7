#include "app/App.h"
#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST(CoreStart, AResumeDuringTheSplashRunsNoDayCheckAndTheBackKeyCarriesTheStartOn)
{
    engine::TestEngine test;
    App app(test.engine(), AppConfig {});
    app.context().director->registry().customs["menu"] = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
    test.advance(600); // the options popup over the splash, with its first-use overlay due
    test->system().post(engine::SystemEvent::applicationResume);
    EXPECT_FALSE(test->console().contains("It's next day"));
    EXPECT_FALSE(test->console().contains("the same day"));

    // The overlay was marked seen and saved just before it opened; the back key closes it,
    // then the options popup, and the splash follows.
    EXPECT_EQ(app.context().saveData.instructionSeen.options, true);
    ASSERT_EQ(app.context().director->popupCount(), 3);
    test->system().postKey({ .keyName = "back", .phase = engine::KeyPhase::up });
    test.advance(400);
    EXPECT_EQ(app.context().director->popupCount(), 2);
    test->system().postKey({ .keyName = "back", .phase = engine::KeyPhase::up });
    test.advance(1000);
    EXPECT_EQ(app.context().director->popupCount(), 0);
    EXPECT_NE(app.context().director->customView("menu"), nullptr);

    test->system().post(engine::SystemEvent::applicationResume);
    EXPECT_TRUE(test->console().contains("the same day"));
}
