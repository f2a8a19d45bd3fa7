/*
 * Checks what the app derives from its device and what its tables of texts, styles and sprites
 * hold. Most tests build a Shell for a described device and read the results from its context, so
 * a different device needs a new Shell. The last test also reads the app's sources as text,
 * collects the keys written there and looks them up in the same tables, which ties the code and
 * the tables together.
 */
#include "Fixture.h"

#include "app/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

using namespace kalvo;
using kalvo::testing::device;
using kalvo::testing::Shell;

TEST(ContentArea, FollowsTheTableOfScreenSizes)
{
    struct Case {
        double pw, ph, width, height;
    };
    // The results keep the ratio of the pixel size. 480 x 800 becomes 320 wide and 800 × 320 / 480
    // = 533.333 high, whereas 240 x 320 is relatively wider, so it takes the height 480 and widens
    // to 360. 720 x 1280 gives 360 x 640, so a width of 320 is not a rule for tall screens.
    for (auto c : { Case { 320, 480, 320, 480 }, Case { 480, 800, 320, 533.333 }, Case { 640, 960, 320, 480 }, Case { 240, 320, 360, 480 }, Case { 640, 1136, 320, 568 }, Case { 720, 1280, 360, 640 } }) {
        const auto area = contentArea(c.pw, c.ph);
        EXPECT_NEAR(area.width, c.width, 0.01) << c.pw << " x " << c.ph;
        EXPECT_NEAR(area.height, c.height, 0.01) << c.pw << " x " << c.ph;
    }
}

TEST(DeviceProfile, OperatingSystemWordsOnDevicesAndInTheSimulator)
{
    struct Case {
        engine::PlatformKind platform;
        const char* model;
        const char* profileOs;
        const char* helperOs;
    };
    // The two words differ only in the simulator: there the profile says "www" whatever the model,
    // while the helper goes by the simulated model. Code that picks one of them therefore behaves
    // differently in the simulator.
    for (auto c : {
             Case { engine::PlatformKind::ios, "iPhone", "ios", "ios" },
             Case { engine::PlatformKind::android, "Nexus One", "android", "android" },
             Case { engine::PlatformKind::simulator, "iPhone", "www", "ios" },
             Case { engine::PlatformKind::simulator, "iPad", "www", "ios" },
             Case { engine::PlatformKind::simulator, "Nexus One", "www", "android" },
         }) {
        Shell shell(device(c.platform, c.model));
        EXPECT_EQ(shell.context->settings.whatOs, c.profileOs) << c.model;
        EXPECT_EQ(shell.context->helper.whatOs, c.helperOs) << c.model;
    }
}

TEST(DeviceProfile, StatusBarShiftsTheRemoteLayoutExceptOnAndroid)
{
    Shell ios(device(engine::PlatformKind::ios));
    ios.context->settings.setStatusBar(true);
    // The bar's 20 enters the layout twice: it is taken off the middle, 220 instead of 240, and
    // added to the space at the top, 120 instead of 100.
    EXPECT_EQ(ios.context->settings.statusBarHeight, 20);
    EXPECT_EQ(ios.context->settings.middleHeight, 480 - 260);
    EXPECT_EQ(ios.context->settings.spaceFromTop, 120);
    EXPECT_TRUE(ios.engine().system().statusBarVisible);
    EXPECT_TRUE(ios.logged("Statu Bar: \t20"));

    Shell android(device(engine::PlatformKind::android, "Nexus One"));
    android.context->settings.setStatusBar(true);
    // The same request on Android leaves the height at 0, so both layout values stay as they are
    // without a bar.
    EXPECT_EQ(android.context->settings.statusBarHeight, 0);
    EXPECT_EQ(android.context->settings.middleHeight, 480 - 240);
    EXPECT_EQ(android.context->settings.spaceFromTop, 100);

    // The simulator's profile word is not "android", so it shows the bar.
    Shell simulator(device(engine::PlatformKind::simulator, "Nexus One"));
    simulator.context->settings.setStatusBar(true);
    EXPECT_EQ(simulator.context->settings.statusBarHeight, 20);
}

TEST(DeviceProfile, BuildFlagsAndTheAppsDocument)
{
    Shell shell;
    const auto& settings = shell.context->settings;
    // The flags are separate values, with test and debug both on here. They are pinned together
    // with the version text and the document's address, so a change of the build's configuration
    // has to be made here too.
    EXPECT_FALSE(settings.isProduction);
    EXPECT_TRUE(settings.isTest);
    EXPECT_TRUE(settings.isDebug);
    EXPECT_EQ(settings.buildVersion, "16.01.2015, 16:27");
    EXPECT_EQ(settings.apiUrlApps, "http://127.0.0.1:8080/xmltv/lib/pilot/kalvoPadAppsSettings_v2.json");
}

TEST(Presentation, TextsStylesAndSheetsByKey)
{
    Shell ios(device(engine::PlatformKind::ios));
    const auto& strings = ios.context->strings;
    EXPECT_EQ(strings["options_delete"], "Kasuj");
    EXPECT_EQ(strings["closeAppText"], "Czy chcesz wyjść z aplikacji?");
    // find() reports an absent text without throwing, unlike [] with an unknown key. The size
    // below pins the whole table, so adding or removing a text changes that number.
    EXPECT_FALSE(strings.find("options_share"));
    EXPECT_EQ(strings.size(), 44u);

    EXPECT_EQ(ios.context->css.find("tutorial")->fontName, "Helvetica-Light");
    EXPECT_EQ(ios.context->css.find("options_input_ok")->fontName, "Helvetica-Bold");
    EXPECT_EQ(ios.context->css.find("nothing"), nullptr);
    // The fonts depend on the platform, so the same style key needs a second Shell to show its
    // Roboto variant.
    Shell android(device(engine::PlatformKind::android, "Nexus One"));
    EXPECT_EQ(android.context->css.find("tutorial")->fontName, "Roboto-Light");
    // The parentheses around the list keep the commas inside its braces from being taken as
    // separators of the macro's arguments.
    EXPECT_EQ(android.context->css.find("audition_channelNumb")->color, (ColorList { 0, 155, 255 }));

    const auto& sprites = ios.context->sprites;
    EXPECT_EQ(sprites.returnSprite("infoSheet"), nullptr);
    // A known key gives its entry, the same object on every call.
    const auto* menuSheet = sprites.returnSprite("menuSheet");
    ASSERT_NE(menuSheet, nullptr);
    EXPECT_EQ(sprites.returnSprite("menuSheet"), menuSheet);
    ASSERT_TRUE(sprites.sheet("auditionButtonsSheet"));
    EXPECT_EQ(sprites.sheet("auditionButtonsSheet")->frameWidth, 160);
    const auto& sequence = sprites.sequences("auditionButtonsSequence");
    // The size is asserted first because the lines below index the list. Entry 4, counted from 0,
    // is a still: it starts at frame 5 and has a count of 1.
    ASSERT_EQ(sequence.size(), 8u);
    EXPECT_EQ(sequence[4].name, "rec_2");
    EXPECT_EQ(sequence[4].start, 5);
    EXPECT_EQ(sequence[4].count, 1);
}

// A text, style or still that the code names and the tables lack is a bug: it fails at once
// rather than showing nothing. Keys made from data go through find() and may be absent.
TEST(Presentation, AMisspeltKeyFailsLoudlyAndEveryKeyTheCodeNamesIsThere)
{
    Shell app;
    const auto& context = *app.context;
    auto& group = app.engine().display().newGroup(app.engine().stage());
    // The calls are wrapped so that they throw inside the check below. The third has an unknown
    // sheet, and the fourth a known sheet and list but a still that the list lacks, so each part
    // of a sprite's key is tried separately.
    const std::pair<const char*, std::function<void()>> misspelt[] = {
        { "text", [&] { (void)context.strings["day_one"]; } },
        { "style", [&] { (void)context.css["tutorail"]; } },
        { "sheet", [&] { context.sprites.newSprite(group, "infoSheet", "menuSequence", "remote_0"); } },
        { "still", [&] { context.sprites.newSprite(group, "menuSheet", "menuSequence", "remote_2"); } },
    };
    for (const auto& [what, use] : misspelt) {
        SCOPED_TRACE(what);
        EXPECT_ANY_THROW(use());
    }

    // Every key written out in the app's sources: texts and styles in [...], sheets, sequence
    // lists and stills in the sprite calls.
    const std::regex lookup(R"((strings|css)\s*\[([^\]]*)\])");
    // Other arguments may come before the sheet in newSprite, but the match cannot cross a
    // semicolon into the next statement. The still is optional. The delimiter "re" is needed
    // because the pattern itself contains )", which would end a plain raw string.
    const std::regex sprite(R"re((?:newSprite\([^;]*?|halfSprite\()"(\w+Sheet)",\s*"(\w+Sequence)"(?:,\s*"(\w+)")?)re");
    const std::regex literal(R"re("(\w+)")re");
    std::set<std::string> texts, styles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(KALVO_SOURCE_DIR) / "app")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
            continue;
        std::ifstream in(entry.path());
        // The file is read as one string so that calls spread over several lines still match. It
        // has a name because the regex iterators point into it and would dangle on a temporary.
        const std::string source { std::istreambuf_iterator<char>(in), {} };
        SCOPED_TRACE(entry.path().string());
        for (std::sregex_iterator it(source.begin(), source.end(), lookup), end; it != end; ++it) {
            // One pair of brackets can hold several literals: strings[first ? "a" : "b"] yields
            // both keys.
            const std::string inside = (*it)[2];
            for (std::sregex_iterator key(inside.begin(), inside.end(), literal); key != end; ++key)
                ((*it)[1] == "strings" ? texts : styles).insert((*key)[1]);
        }
        for (std::sregex_iterator it(source.begin(), source.end(), sprite), end; it != end; ++it) {
            EXPECT_TRUE(context.sprites.sheet((*it)[1].str())) << (*it)[1];
            const auto& stills = context.sprites.sequences((*it)[2].str());
            EXPECT_FALSE(stills.empty()) << (*it)[2];
            // A call that names no still in a literal leaves the third group unmatched, and then
            // just its sheet and list are checked.
            if ((*it)[3].matched)
                EXPECT_TRUE(std::ranges::any_of(stills, [&](const auto& still) { return still.name == (*it)[3]; })) << (*it)[3];
        }
    }
    // The sets are checked after the scan, so a key used in many files is reported once. find()
    // lets the loop go on past a missing key, where [] would throw and end the test.
    for (const auto& key : texts)
        EXPECT_TRUE(context.strings.find(key)) << "text " << key;
    for (const auto& key : styles)
        EXPECT_TRUE(context.css.find(key)) << "style " << key;
    // The scan reads what it should: keys of the options popup and of the overlays are among them.
    EXPECT_TRUE(texts.contains("devices") && texts.contains("instruction_options_3"));
    EXPECT_TRUE(styles.contains("options_h1") && styles.contains("list_auditionsTime"));
}
