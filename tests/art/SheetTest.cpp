// The image sheets as the app loads them: every frame that a sequence names must be the frame
// drawn for that sequence. A sheet is assembled from one SVG per frame, named
// "NN-<sequence>.svg", so the sources say which picture lands on which frame.

#include "app/libs/sprites.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(ImageSheets, EverySequenceShowsTheFrameDrawnForItsName)
{
    engine::TestEngine t;
    const kalvo::Sprites sprites(t->display());
    const fs::path assets = KALVO_ASSETS;

    for (const std::string key : { "menu", "remoteSubmenu", "remoteHelpMenu", "bottomButtons", "auditionButtons" }) {
        SCOPED_TRACE(key + "Sheet");
        const auto sheet = sprites.sheet(key + "Sheet");
        ASSERT_NE(sheet, nullptr);
        ASSERT_FALSE(sheet->picture->missing()) << sheet->picture->source();

        // Every frame lies wholly inside the picture.
        for (int n = 1; n <= sheet->frameCount; ++n) {
            EXPECT_LE(sheet->frameX(n) + sheet->frameWidth, sheet->picture->pixelWidth()) << "frame " << n;
            EXPECT_LE(sheet->frameY(n) + sheet->frameHeight, sheet->picture->pixelHeight()) << "frame " << n;
        }

        // The sources of the frames, in frame order.
        const fs::path picture = fs::relative(sheet->picture->source(), assets);
        const fs::path folder = fs::path(KALVO_SOURCE_DIR) / picture.parent_path() / picture.stem();
        std::vector<std::string> frames;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".svg")
                frames.push_back(entry.path().filename().string());
        std::ranges::sort(frames);
        ASSERT_EQ(static_cast<int>(frames.size()), sheet->frameCount) << folder;

        const auto& sequences = sprites.sequences(key + "Sequence");
        ASSERT_EQ(static_cast<int>(sequences.size()), sheet->frameCount);
        for (const auto& sequence : sequences) {
            ASSERT_GE(sequence.start, 1);
            ASSERT_LE(sequence.start, sheet->frameCount);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%02d-%s.svg", sequence.start, sequence.name.c_str());
            EXPECT_EQ(frames[static_cast<size_t>(sequence.start - 1)], expected) << "sequence " << sequence.name;
        }
    }
}
