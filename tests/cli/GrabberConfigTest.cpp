// tv_grab_kalvo's configuration file: read as the XMLTV grabbers write theirs, refused with
// the line at fault, and written back as it was read.

#include "tools/cli/GrabberConfig.h"

#include <gtest/gtest.h>

using namespace kalvo::cli;

TEST(GrabberConfig, TheBoxAndTheChannelsAreReadAndWrittenBack)
{
    std::string error;
    // One text mixes what the reader must put up with: a remark, an empty line, both kinds of line
    // ending, spaces around names and values, and a last line without a line break.
    const std::optional<GrabberConfig> config = parseGrabberConfig("# remark\r\n\r\n  box = 192.168.1.20:8080 \r\nchannel=tele5.kalvo\nchannel!Film-2b1.kalvo\nchannel = Info-2024.kalvo", error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->box, "192.168.1.20:8080");
    // "=" marks a channel as fetched and "!" as left out; the order of the file is kept.
    EXPECT_EQ(config->channels, (std::vector<std::pair<std::string, bool>> { { "tele5.kalvo", true }, { "Film-2b1.kalvo", false }, { "Info-2024.kalvo", true } }));
    EXPECT_EQ(config->fetches("tele5.kalvo"), true);
    EXPECT_EQ(config->fetches("Film-2b1.kalvo"), false);
    // A channel the file does not mention gives nullopt, which is different from false for one
    // marked with "!".
    EXPECT_EQ(config->fetches("jedynka.kalvo"), std::nullopt);

    // The parsed values are compared, not the texts, so remarks and spacing need not survive the
    // round trip.
    const std::optional<GrabberConfig> again = parseGrabberConfig(grabberConfigText(*config), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->box, config->box);
    EXPECT_EQ(again->channels, config->channels);
}

TEST(GrabberConfig, ALineThatIsNoSettingOrAMissingBoxIsRefused)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Lines count from 1. A missing box belongs to no single line, so its message has no number,
    // and "box=" without a value counts as missing. An empty channel is a bad line instead, and
    // "!" is refused after "box".
    const Case cases[] = {
        { "", "it names no box (a line box=ADDRESS)" },
        { "channel=tele5.kalvo\n", "it names no box (a line box=ADDRESS)" },
        { "box=\n", "it names no box (a line box=ADDRESS)" },
        { "box=10.0.0.2\nchannels: all\n", "line 2 is no setting: \"channels: all\"" },
        { "box!10.0.0.2\n", "line 1 is no setting: \"box!10.0.0.2\"" },
        { "box=10.0.0.2\nchannel=\n", "line 2 is no setting: \"channel=\"" },
        { "box=10.0.0.2\ncolour=red\n", "line 2 is no setting: \"colour=red\"" },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseGrabberConfig(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
