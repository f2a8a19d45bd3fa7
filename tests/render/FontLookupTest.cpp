#include "engine/render/Fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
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

// The installed faces are found without asking fontconfig, yet each name the app uses resolves
// to the file that fontconfig's index gives: of the name's candidate files, the first it knows,
// at the first of its paths in sorted order.
TEST(FontLookupTest, EachFaceOfTheAppIsTheFileFontconfigKnows)
{
    std::map<std::string, std::filesystem::path> known;
    {
        std::vector<std::filesystem::path> files;
        FILE* list = popen("fc-list -f '%{file}\\n'", "r");
        ASSERT_NE(list, nullptr);
        std::array<char, 4096> line {};
        while (std::fgets(line.data(), line.size(), list)) {
            std::string file(line.data());
            if (!file.empty() && file.back() == '\n')
                file.pop_back();
            files.emplace_back(file);
        }
        pclose(list);
        std::sort(files.begin(), files.end());
        for (auto& file : files) {
            std::string name = file.filename().string();
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            known.emplace(name, file);
        }
    }
    FontLibrary fonts;
    int compared = 0;
    for (auto& [name, candidates] : FontLibrary::familyTable()) {
        for (auto& candidate : candidates) {
            std::string lowered = candidate;
            std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
            if (auto it = known.find(lowered); it != known.end()) {
                EXPECT_EQ(fonts.fileFor(name), it->second) << name;
                ++compared;
                break;
            }
        }
    }
    EXPECT_GT(compared, 0) << "no face of the app is installed";
}
