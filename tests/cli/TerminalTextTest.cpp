// What kalvo-cli prints for people never carries a box's control characters to the terminal;
// the JSON result keeps the texts as they came.

#include "tools/cli/Output.h"
#include "tools/cli/Utf8.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using kalvo::cli::Output;
using kalvo::cli::terminalSafe;

// This is one character but three bytes in UTF-8, so a cleaned text can grow in bytes while its
// count of characters matches what was replaced.
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

TEST(TerminalText, ControlCharactersAndBrokenBytesBecomeReplacementsOneForOne)
{
    // Both members are std::string rather than char pointers because one text holds a nul byte,
    // which would end a C string after "nul".
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        { "TVP 1 HD", "TVP 1 HD" },
        { "Wiadomości – żółć ✓", "Wiadomości – żółć ✓" },
        { "\x1b[2J\x1b[31mred", R + "[2J" + R + "[31mred" },
        { "bell\a", "bell" + R },
        { std::string("nul\0end", 7), "nul" + R + "end" },
        { "\x1b]52;c;ZXZpbA==\x07", R + "]52;c;ZXZpbA==" + R },      // OSC 52 clipboard write
        { "\xc2\x9b" "31m \xc2\x9d" "0;t\xc2\x9c", R + "31m " + R + "0;t" + R }, // C1 CSI, OSC, ST
        { "\x9b" "31m", R + "31m" },                                  // a lone C1 byte, not UTF-8
        { "tab\there\r\nline", "tab" + R + "here" + R + R + "line" },
        { "del\x7f", "del" + R },
        { "\xf0\x9f\x93\xba", "\xf0\x9f\x93\xba" },                   // four bytes, kept
        { "\xe2\x82", R + R },                                        // a cut-off character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalSafe(c.text), c.shown) << c.text;
        // Width must not depend on whether a text is measured before or after cleaning, or padding
        // worked out on one form would misalign the other.
        EXPECT_EQ(kalvo::cli::columnsOf(terminalSafe(c.text)), kalvo::cli::columnsOf(c.text)) << c.text;
    }
}

TEST(TerminalText, EveryHumanOutputIsCleanedAndTheJsonResultIsNot)
{
    // The final "1" is written \x31 because a hex escape takes in every hex digit after it:
    // "\x071" would be the single character "q".
    const std::string hostile = "Kana\x1b]52;c;cm0gLXJm\x07\x31";
    {
        std::ostringstream out, err;
        Output output(false, out, err);
        output.line("channel " + hostile);
        output.note("note " + hostile);
        output.message("message " + hostile);
        output.problem("problem " + hostile);
        EXPECT_EQ(output.finish(0), 0);
        for (const std::string& text : { out.str(), err.str() }) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
            EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        }
        // The exact match also shows that the note, the message and the problem stayed out of
        // standard output.
        EXPECT_EQ(out.str(), "channel Kana" + R + "]52;c;cm0gLXJm" + R + "1\n");
    }
    {
        std::ostringstream out, err;
        Output output(true, out, err);
        output.line("left out with --json");
        output.result["name"] = hostile;
        output.finish(0);
        EXPECT_NE(out.str().find("\\u001b]52;c;cm0gLXJm\\u00071"), std::string::npos) << out.str();
    }
}

}
