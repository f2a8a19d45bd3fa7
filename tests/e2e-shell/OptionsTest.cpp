/*
 * Checks how kalvo-pilot's command line turns into settings and what its simulated devices report,
 * without starting the app. Argument lists go through one helper into the parser, whose result
 * carries either the options or an error text, so each test looks at the options before reading
 * through them. The accepted and refused lists complement each other: combinations refused in one
 * test are left out of the long list in another. The device cases then take a model by name,
 * combine it with a platform and derive the scale and content area from the result.
 */
#include "app/config.h"
#include "sim/Devices.h"
#include "sim/Options.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

// The arguments are those after the program's name: no list here begins with it.
ParsedOptions parse(std::vector<std::string> args)
{
    return parseOptions(args);
}

}

TEST(OptionsTest, EveryOptionIsRead)
{
    // Mixes both spellings, "--name value" and "--name=value". "--fullscreen" has to stay out,
    // since it is refused beside "--headless" and "--device"; it is tried separately below.
    auto parsed = parse({ "--device=android-hdpi", "--platform", "android", "--network", "mobile", "--content-server", "127.0.0.1:8080", "--documents", "/tmp/d", "--temp",
        "/tmp/t", "--headless", "--script", "s.txt", "--screenshots=shots", "--watchdog", "250", "--demo" });
    // An assertion rather than an expectation, because the next line dereferences the options; on
    // failure the parser's reason is printed.
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.device, "android-hdpi");
    EXPECT_EQ(o.platform, engine::PlatformKind::android);
    ASSERT_TRUE(o.network);
    EXPECT_TRUE(o.network->connected);
    EXPECT_TRUE(o.network->mobile);
    EXPECT_EQ(o.contentServer, "127.0.0.1:8080");
    EXPECT_EQ(o.documentsDir, "/tmp/d");
    EXPECT_EQ(o.temporaryDir, "/tmp/t");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.screenshotsDir, "shots");
    EXPECT_EQ(o.watchdogMs, 250);
    EXPECT_TRUE(o.demo);
    EXPECT_FALSE(o.fullscreen);

    auto defaults = parse({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->device, "iphone4");
    EXPECT_EQ(defaults.options->platform, engine::PlatformKind::simulator);
    EXPECT_FALSE(defaults.options->network); // the machine's own interfaces
    // Not given must stay distinguishable from a given value; 0 can't be passed to mean "none", as
    // the accepted range begins at 1.
    EXPECT_FALSE(defaults.options->watchdogMs);
    EXPECT_TRUE(parse({ "--help" }).options->help);
    EXPECT_TRUE(parse({ "-h" }).options->help);
    EXPECT_TRUE(parse({ "--version" }).options->version);
    EXPECT_TRUE(parse({ "--fullscreen", "--platform", "android" }).options->fullscreen);
    // A later value wins, as a wrapper's defaults are given again.
    EXPECT_EQ(parse({ "--device", "iphone5", "--device", "ipad" }).options->device, "ipad");
    EXPECT_NE(usage().find("--content-server"), std::string::npos);
    EXPECT_TRUE(versionText().starts_with("kalvo-pilot 1.0")) << versionText();
}

TEST(OptionsTest, MistakesAreRefusedWithAReason)
{
    // Each message is searched for as a part of the error, so text around it may change freely
    // while the quoted wording may not. The last two cases hold values that are valid singly and
    // clash only as a pair.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases {
        { { "--device" }, "--device: 1 required NAME missing" },
        { { "--device", "nokia" }, "--device: unknown device \"nokia\"" },
        { { "--platform", "windows" }, "--platform: windows not in {simulator,ios,android}" },
        { { "--network", "lte" }, "--network: lte not in {wifi,mobile,none}" },
        { { "--content-server", "a b" }, "--content-server: not HOST or HOST:PORT: a b" },
        { { "--documents", "" }, "--documents: needs a value" },
        { { "--watchdog", "0" }, "--watchdog: Value 0 not in range 1 to 60000" },
        { { "--watchdog", "9ms" }, "--watchdog: Value 9ms not in range 1 to 60000" },
        { { "--frobnicate" }, "The following argument was not expected: --frobnicate" },
        { { "--fullscreen", "--headless" }, "--fullscreen excludes --headless" },
        { { "--fullscreen", "--device", "iphone4" }, "--fullscreen excludes --device" },
        { { "--device", "android-hdpi", "--platform", "ios" }, "kalvo-pilot: android-hdpi is an Android phone" },
        { { "--device", "iphone5", "--platform", "android" }, "kalvo-pilot: iphone5 is an iOS device" },
    };
    for (auto& [args, message] : cases) {
        auto parsed = parse(args);
        // Expectations let the loop go on to the remaining cases; args[0] exists because no case
        // has an empty list.
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
    }
}

TEST(OptionsTest, AContentServerIsAHostAndAtMostAPort)
{
    // 65535 is the highest port a 16-bit number can hold; the refused list has its neighbour
    // 65536, and 0 at the other end.
    for (std::string good : { "127.0.0.1", "localhost:8080", "content.example-operator.pl:80", "10.0.0.2:65535" })
        EXPECT_TRUE(isValidServer(good)) << good;
    for (std::string bad : { "", ":80", "host:", "host:0", "host:65536", "host:8o", "host/path", "user@host", "host:80/x", "host?q", "-host", "http://host" })
        EXPECT_FALSE(isValidServer(bad)) << bad;
}

TEST(DevicesTest, EachDeviceReportsAsItsPlatformDoes)
{
    struct Case {
        std::string device;
        engine::PlatformKind platform;
        std::string platformName, model, environment;
        double pointScale;
        engine::Size content;
    };
    // The same model appears under two platforms: iphone4 has 1 pixel per point as simulator and 2
    // as ios, yet the same 320 by 480 content. For android-hdpi, 800 * 320 / 480 gives a height of
    // about 533.33.
    const std::vector<Case> cases {
        { "iphone4", engine::PlatformKind::simulator, "Linux", "iPhone", "simulator", 1, { 320, 480 } },
        { "iphone4", engine::PlatformKind::ios, "iPhone OS", "iPhone", "device", 2, { 320, 480 } },
        { "iphone5", engine::PlatformKind::ios, "iPhone OS", "iPhone", "device", 2, { 320, 568 } },
        { "android-hdpi", engine::PlatformKind::android, "Android", "Nexus One", "device", 1.5, { 320, 800 * 320 / 480.0 } },
        { "android-xhdpi", engine::PlatformKind::android, "Android", "Galaxy Nexus", "device", 2, { 360, 640 } },
        { "android-xhdpi", engine::PlatformKind::simulator, "Linux", "Galaxy Nexus", "simulator", 1, { 360, 640 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.device);
        const DeviceModel* model = findDevice(c.device);
        // Stops the test here, since the pointer is dereferenced next and an unknown name gives
        // null.
        ASSERT_NE(model, nullptr);
        const engine::DeviceInfo info = deviceInfo(*model, c.platform);
        EXPECT_EQ(info.platformName, c.platformName);
        EXPECT_EQ(info.model, c.model);
        EXPECT_EQ(info.environment, c.environment);
        EXPECT_DOUBLE_EQ(pixelsPerPoint(info), c.pointScale);
        EXPECT_GT(info.statusBarPixels, 0);
        const engine::Size area = kalvo::contentArea(info.pixelWidth, info.pixelHeight);
        // A tolerance, because a height such as 533.33 has no exact binary form; the scales 1, 1.5
        // and 2 do.
        EXPECT_NEAR(area.width, c.content.width, 0.01);
        EXPECT_NEAR(area.height, c.content.height, 0.01);
    }
    // The desktop simulator of an iPhone looks like iOS; of an Android phone like Android.
    EXPECT_TRUE(looksLikeIos(deviceInfo(*findDevice("iphone4"), engine::PlatformKind::simulator)));
    // Both calls pass the simulator platform, so only the device model can make the answers
    // differ.
    EXPECT_FALSE(looksLikeIos(deviceInfo(*findDevice("android-hdpi"), engine::PlatformKind::simulator)));
    EXPECT_EQ(findDevice("nokia"), nullptr);
}
