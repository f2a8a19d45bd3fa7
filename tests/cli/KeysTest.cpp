#include "tools/cli/Keys.h"

#include <gtest/gtest.h>

using kalvo::cli::isKnownKey;
using kalvo::cli::keysForText;

TEST(Keys, TheVocabularyHoldsTheRemotesKeysAndNothingTyped)
{
    for (const char* key : { "ok", "channel_up", "volume_down", "on_off", "KEY_SPACE", "0", "9", "play_pause", "back", "fullscreen" })
        EXPECT_TRUE(isKnownKey(key)) << key;
    for (const char* key : { "", "OK", "a", "10", "channel up", "KEY_space", "keyboard" })
        EXPECT_FALSE(isKnownKey(key)) << key;
}

TEST(Keys, TextIsTypedOneKeyPerCharacterWithKeySpaceForASpace)
{
    struct Case {
        const char* text;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        { "ab", { "a", "b" } },
        { "a b", { "a", "KEY_SPACE", "b" } },
        { "  ", { "KEY_SPACE", "KEY_SPACE" } },
        { "Łódź", { "Ł", "ó", "d", "ź" } },
        { "&=?", { "&", "=", "?" } },
        // e followed by a combining acute accent is one character on screen: one key.
        { "e\xCC\x81x", { "e\xCC\x81", "x" } },
        // A family emoji: four people joined by zero-width joiners.
        { "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!", { "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "!" } },
        // A mark after a space has nothing to sit on.
        { " \xCC\x81", { "KEY_SPACE", "\xCC\x81" } },
    };
    for (const Case& c : cases) {
        const auto typed = keysForText(c.text);
        EXPECT_FALSE(typed.error) << c.text;
        EXPECT_EQ(typed.keys, c.keys) << c.text;
    }
}

TEST(Keys, TextThatCannotBeTypedIsRefusedWhole)
{
    for (const char* text : { "ab\xC3", "a\xC0\xAF", "\xED\xA0\x80", "line\nbreak", "tab\there", "\x7F" }) {
        const auto typed = keysForText(text);
        EXPECT_TRUE(typed.error) << text;
        EXPECT_TRUE(typed.keys.empty()) << text;
    }
}
