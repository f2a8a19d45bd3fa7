/*
 * Checks the step from what a user types to the keys a box gets: words are looked up in a fixed
 * vocabulary, a word that is not in it yields suggestions, and free text is cut into one key per
 * visible character. The lookup and the suggestions deal in key names, while text typing also
 * yields characters that are no key names, such as "a". Text that cannot be typed gives an error
 * and no keys.
 */
#include "tools/cli/Keys.h"

#include <gtest/gtest.h>

using kalvo::cli::keysForText;
using kalvo::cli::knownKey;
using kalvo::cli::nearestKeys;

TEST(Keys, TheVocabularyHoldsTheRemotesKeysInAnyCaseAndNothingTyped)
{
    struct Case {
        const char* word;
        const char* key; // what the box gets
    };
    const Case known[] = {
        { "ok", "ok" }, { "OK", "ok" }, { "Ok", "ok" }, { "channel_up", "channel_up" }, { "Channel_Up", "channel_up" },
        { "KEY_SPACE", "KEY_SPACE" }, { "key_space", "KEY_SPACE" }, { "0", "0" }, { "9", "9" }, { "ON_OFF", "on_off" },
    };
    for (const Case& c : known)
        EXPECT_EQ(knownKey(c.word), std::optional<std::string_view>(c.key)) << c.word;
    // "a" can be typed as text but is no key name, and digits are keys one at a time, so "10" is
    // none. The last word is "ÓK" in UTF-8, which must not pass for "ok".
    for (const char* word : { "", "a", "10", "channel up", "keyboard", "okk", "\xC3\x93K" })
        EXPECT_FALSE(knownKey(word)) << word;
}

TEST(Keys, AWordThatIsNoKeySuggestsTheNearestOnesFirst)
{
    struct Case {
        const char* word;
        std::vector<std::string_view> keys;
    };
    // The keys listed are the first suggestions in order, and more may follow them. An empty list
    // is stricter: nothing at all may be suggested.
    const Case cases[] = {
        { "okk", { "ok" } },
        { "dwon", { "down" } },
        { "Chanel_up", { "channel_up" } },
        { "vol", { "volume_up" } },
        { "volume", { "volume_up", "volume_down" } },
        { "rec0rd", {} },
        { "keyboard", {} },
        { "x", {} },
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> near = nearestKeys(c.word);
        // The comparison below takes as many suggestions as the case lists, so there must be at
        // least that many.
        ASSERT_GE(near.size(), c.keys.size()) << c.word;
        EXPECT_EQ(std::vector<std::string_view>(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(c.keys.size())), c.keys) << c.word;
        if (c.keys.empty())
            EXPECT_TRUE(near.empty()) << c.word << ": " << (near.empty() ? "" : near.front());
    }
}

TEST(Keys, TextIsTypedOneKeyPerCharacterWithKeySpaceForASpace)
{
    struct Case {
        const char* text;
        std::vector<std::string> keys;
    };
    // Cutting goes by character, not by byte: "Łódź" is seven bytes long but gives four keys.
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
    // In order: a UTF-8 sequence cut short, an overlong encoding, an encoded surrogate, a line
    // break, a tab and the delete character.
    for (const char* text : { "ab\xC3", "a\xC0\xAF", "\xED\xA0\x80", "line\nbreak", "tab\there", "\x7F" }) {
        const auto typed = keysForText(text);
        EXPECT_TRUE(typed.error) << text;
        // The good characters before the bad one are dropped too, so a caller cannot send half of
        // a text.
        EXPECT_TRUE(typed.keys.empty()) << text;
    }
}
