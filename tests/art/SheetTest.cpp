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

// On a screen of more than two pixels a unit (the retina iPad's four, the largest Android's
// three) the pictures and sheets come from the set made at four times their content size, and
// show at the same sizes as those of the first set.
TEST(ImageSheets, AScreenOfMoreThanTwoPixelsAUnitGetsTheSharperSetAtTheSameSizes)
{
    struct Case {
        double contentScale; // content units per screen pixel
        int pixelsPerUnit;   // of the pictures it gets
    };
    for (const Case& c : { Case { 0.5, 2 }, Case { 1 / 1.5, 2 }, Case { 1 / 3.0, 4 }, Case { 0.25, 4 } }) {
        SCOPED_TRACE(c.contentScale);
        engine::TestEngine t;
        auto& display = t->display();
        display.contentScale = c.contentScale;
        const kalvo::Sprites sprites(display);
        const auto sheet = sprites.sheet("menuSheet"); // ten frames of 60 x 50 units
        EXPECT_EQ(sheet->picture->pixelWidth(), 10 * 60 * c.pixelsPerUnit);
        EXPECT_EQ(sheet->frameWidth, 60 * c.pixelsPerUnit);
        EXPECT_EQ(sheet->frameX(3), 2 * 60 * c.pixelsPerUnit);
        auto& sprite = display.newSprite(t->stage(), sheet, sprites.sequences("menuSequence"));
        EXPECT_EQ(sprite.width(), 120); // drawn at half size by the screens
        EXPECT_EQ(sprite.height(), 100);

        auto& bar = display.newImage(t->stage(), "art/menu/topMenuBg.png");
        EXPECT_EQ(bar.picture().pixelWidth(), 400 * c.pixelsPerUnit);
        EXPECT_EQ(bar.width, 400);
        EXPECT_EQ(bar.height, 96);
        // A downloaded picture is shown as it came.
        fs::copy_file(fs::path(KALVO_ASSETS) / "art/img_circle.png", t->files().temporaryDir / "logo.png");
        auto& logo = display.newImage(t->stage(), "logo.png", engine::BaseDir::temporary);
        EXPECT_EQ(logo.picture().pixelWidth(), 44);
        EXPECT_EQ(logo.width, 22);
    }
}
