#include "app/App.h"
#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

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

TEST(CoreStart, TheStartClearsPicturesWhoseDownloadAKilledRunLeftHalfWritten)
{
    engine::TestEngine test;
    const std::filesystem::path temporary = test->files().temporaryDir;
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    struct Entry {
        std::string name;
        bool old;
        bool kept;
    };
    const std::vector<Entry> entries {
        { ".tele5.png.a1B2c3", true, false },    // a download killed long ago
        { ".promo_start.jpg.Zz9yX8", true, false },
        { ".tvp1.png.Qw3rTy", false, true },     // one that may still run in another process
        { "tele5.png", true, true },             // pictures themselves
        { ".tele5.png", true, true },
        { ".tele5.png.abc", true, true },        // no temporary name of a download
        { "tele5.png.a1B2c3", true, true },
    };
    for (const Entry& entry : entries) {
        std::ofstream(temporary / entry.name) << "\x89PNG";
        if (entry.old)
            std::filesystem::last_write_time(temporary / entry.name, old);
    }
    // A link under a download's temporary name, however old, is not one of ours.
    std::filesystem::create_symlink(temporary / "tele5.png", temporary / ".link.png.L1nk00");
    const timespec longAgo[2] = { { .tv_sec = 1000000000, .tv_nsec = 0 }, { .tv_sec = 1000000000, .tv_nsec = 0 } };
    ::utimensat(AT_FDCWD, (temporary / ".link.png.L1nk00").c_str(), longAgo, AT_SYMLINK_NOFOLLOW);
    App app(test.engine(), AppConfig {});
    for (const Entry& entry : entries)
        EXPECT_EQ(std::filesystem::exists(temporary / entry.name), entry.kept) << entry.name;
    EXPECT_TRUE(std::filesystem::is_symlink(temporary / ".link.png.L1nk00"));
}
