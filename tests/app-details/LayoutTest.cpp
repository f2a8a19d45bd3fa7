// Where the details popup's header logo and the grid's first-use hint stand, in content units.
#include "Fixture.h"

#include "app/scenes/popups/audition.h"

#include <filesystem>

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

TEST(DetailsLayout, AChannelLogoAtHandShows90By45AtTheLeftOfTheHeadersChannelRow)
{
    Details app;
    // The file is named after the channel id, tvp1, and must be in place before the popup opens.
    // Any picture will do, as only its drawn size and position are checked. copy_file throws if
    // the target already exists.
    std::filesystem::copy_file(std::filesystem::path(KALVO_ASSETS) / "art/popupBg.png", app.engine().files().path("tvp1.png", engine::BaseDir::temporary));
    app.http().when("/EPG/", ScriptedHttp::ok("[]"));
    const popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::channel };
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
    app.advance(1000);
    std::vector<engine::Image*> logos;
    Details::collect<engine::Image>(app.t->stage(), logos, [](engine::Image& image) { return image.picture().source().ends_with("tvp1.png"); });
    ASSERT_EQ(logos.size(), 1u);
    const engine::Bounds logo = logos[0]->contentBounds();
    // The size is that of the drawn object in content units, whatever the pixel size of the copied
    // picture.
    EXPECT_DOUBLE_EQ(logo.width(), 90);
    EXPECT_DOUBLE_EQ(logo.height(), 45);
    EXPECT_DOUBLE_EQ(logo.xMin, 10);
    EXPECT_TRUE(app.shows("TVP 1 (1)"));
}

TEST(DetailsLayout, TheGridHintFramesTheLeftCellOfTheSecondRow)
{
    // Runs with and without the status bar, because the hint has to move down with the grid by the
    // height of the bar.
    for (bool statusBar : { false, true }) {
        SCOPED_TRACE(statusBar);
        Details app;
        app.context->settings.setStatusBar(statusBar);
        // Read after setStatusBar, so that it holds the height for this pass.
        const double S = app.context->settings.statusBarHeight;
        app.director().openPopup({ .moduleName = module::instruction, .params = { { "whatScreen", "grid" } } });
        // Long enough for a 300 ms wait and a 600 ms rise, so the frame is measured at rest.
        app.advance(1000);
        std::vector<engine::Rect*> frames;
        // The outline width of 2 is what singles out the frame among the popup's rectangles; a
        // second such rectangle would fail the count below.
        Details::collect<engine::Rect>(*app.director().topPopup(), frames, [](engine::Rect& rect) { return rect.strokeWidth == 2; });
        ASSERT_EQ(frames.size(), 1u);
        const engine::Bounds frame = frames[0]->contentBounds();
        // W / 2 - 2 by 74 around (W / 4, S + 212), its 2-unit outline drawn across the edge.
        EXPECT_DOUBLE_EQ((frame.xMin + frame.xMax) / 2, 80);
        EXPECT_DOUBLE_EQ((frame.yMin + frame.yMax) / 2, S + 212);
        // The centre comes from the bounds but the size from the rectangle itself, since the
        // outline would widen the bounds. With a width of 320 the centre is 320 / 4 = 80 and the
        // width 160 - 2 = 158.
        EXPECT_DOUBLE_EQ(frames[0]->width, 320.0 / 2 - 2);
        EXPECT_DOUBLE_EQ(frames[0]->height, 74);
        std::vector<engine::Image*> circles;
        Details::collect<engine::Image>(*app.director().topPopup(), circles, [](engine::Image& image) { return image.picture().source().ends_with("art/img_circle.png"); });
        ASSERT_EQ(circles.size(), 1u);
        const engine::Bounds circle = circles[0]->contentBounds();
        EXPECT_DOUBLE_EQ(circle.width(), 22);
        // The circle shares the frame's vertical centre; its horizontal place is not checked.
        EXPECT_DOUBLE_EQ((circle.yMin + circle.yMax) / 2, S + 212);
    }
}
