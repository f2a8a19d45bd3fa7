#include "engine/render/Fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace engine;

// Fonts are found through fontconfig: a font that it knows of is found wherever it lies, not
// only in the system's font folders.
TEST(FontLookupTest, AFontThatFontconfigKnowsIsFoundWhereverItLies)
{
    // The font index is read once per process: the lookup runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-font-lookup-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "fonts");
    std::array<char, 4096> source {};
    FILE* match = popen("fc-match -f '%{file}' sans", "r");
    ASSERT_NE(match, nullptr);
    const size_t length = std::fread(source.data(), 1, source.size() - 1, match);
    pclose(match);
    ASSERT_GT(length, 0u);
    const auto copy = root / "fonts" / "KalvoLookupSans-Regular.ttf";
    std::filesystem::copy_file(source.data(), copy, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(root / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig><dir>" << (root / "fonts").string()
                                       << "</dir><cachedir>" << (root / "cache").string() << "</cachedir></fontconfig>\n";

    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
            FontLibrary fonts;
            const auto file = fonts.fileFor("KalvoLookupSans-Regular");
            std::exit(fonts.isKnown("KalvoLookupSans-Regular") && file == copy ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(root);
}
