#include "engine/core/Console.h"
#include "engine/display/Display.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace engine;

// Where a missing picture lies says whose fault it is: a download that is not there is drawn
// as a placeholder with a warning; the app's own art missing is an error that its owner hears.
TEST(PicturesTest, AMissingPictureOfTheAppsOwnArtIsAnErrorAndAMissingDownloadAWarning)
{
    const std::vector<std::pair<std::string, bool>> cases {
        { "/opt/kalvo/assets/art/menu/topMenuBg.png", true },
        { "/opt/kalvo/assets/./art/bg.png", true },
        { "/opt/kalvo/assets/../tmp/logo_tele5.png", false },
        { "/opt/kalvo/assets-old/art/bg.png", false }, // a sibling whose name begins the same
        { "/home/u/.cache/kalvo-pilot/pl.kalvo.wideo_grid.png", false },
    };
    for (auto& [file, isArt] : cases) {
        SCOPED_TRACE(file);
        Console console;
        console.toStdout = false;
        console.keepLines = true;
        PictureLoader loader(console, [](const std::string&) { return nullptr; }, "/opt/kalvo/assets");
        std::vector<std::string> heard;
        loader.onMissingArt = [&](const std::string& missing) { heard.push_back(missing); };
        EXPECT_TRUE(loader.load(file)->missing()); // a placeholder either way, never a failure
        ASSERT_EQ(console.lines.size(), 1u);
        EXPECT_EQ(console.lines[0], (isArt ? "ERROR: picture of the app's own art missing: " : "WARNING: picture not found: ") + file);
        EXPECT_EQ(heard, isArt ? std::vector<std::string> { file } : std::vector<std::string> {});
    }

    // Every test runs with the built art: one of its pictures missing fails the test.
    TestEngine t;
    EXPECT_THROW(t->display().newImage(t->stage(), "art/no-such-picture.png"), std::runtime_error);
    EXPECT_NO_THROW(t->display().newImage(t->stage(), "no-such-logo.png", BaseDir::temporary));
}
