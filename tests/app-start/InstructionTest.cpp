#include "StartFixture.h"

#include "app/scenes/popups/instruction.h"

using namespace start;

namespace {

const engine::DisplayObject* findImage(const engine::Group& group, std::string_view picture)
{
    for (size_t i = 0; i < group.numChildren(); ++i) {
        const engine::DisplayObject& child = group.child(i);
        if (auto* image = dynamic_cast<const engine::Image*>(&child); image && image->picture().source().ends_with(picture))
            return image;
        if (auto* inner = dynamic_cast<const engine::Group*>(&child)) {
            if (const engine::DisplayObject* found = findImage(*inner, picture))
                return found;
        }
    }
    return nullptr;
}

// The outlined frames of an overlay, in drawing order.
std::vector<const engine::Rect*> framesIn(const engine::Group& group)
{
    std::vector<const engine::Rect*> frames;
    for (size_t i = 0; i < group.numChildren(); ++i) {
        const engine::DisplayObject& child = group.child(i);
        if (auto* rect = dynamic_cast<const engine::Rect*>(&child); rect && rect->strokeWidth == 2)
            frames.push_back(rect);
        else if (auto* inner = dynamic_cast<const engine::Group*>(&child))
            for (const engine::Rect* frame : framesIn(*inner))
                frames.push_back(frame);
    }
    return frames;
}

engine::Point centre(const engine::DisplayObject& object)
{
    const engine::Bounds b = object.contentBounds();
    return { (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2 };
}

void expectAt(const engine::DisplayObject* object, engine::Point where, const char* what)
{
    ASSERT_NE(object, nullptr) << what;
    EXPECT_NEAR(centre(*object).x, where.x, 0.01) << what;
    EXPECT_NEAR(centre(*object).y, where.y, 0.01) << what;
}

struct Phone {
    const char* name;
    engine::DeviceInfo device;
};
void PrintTo(const Phone& phone, std::ostream* out) { *out << phone.name; }
struct OptionsHintTest : StartTest, ::testing::WithParamInterface<Phone> {
    OptionsHintTest() : StartTest(GetParam().device) {}
};

}

// The options popup's first-use hint lies on the popup's own controls: a frame on each header
// button, the touch point on the sound switch, the close picture on the close key.
TEST_P(OptionsHintTest, PointsAtThePopupsOwnButtonsAndSwitch)
{
    saved().instructionSeen.options = false;
    openOptions(true);
    app.advance(1000);
    ASSERT_EQ(app.director().popupCount(), 2);
    const kalvo::View& options = *app.director().popupAt(1);
    const kalvo::View& hint = *app.director().popupAt(2);
    const double w = app.engine().display().contentWidth();

    const auto frames = framesIn(hint);
    ASSERT_EQ(frames.size(), 2u);
    const char* buttons[] = { "art/options/skanuj-siec-button.png", "art/options/wprowadz-ip-button.png" };
    for (int i = 0; i < 2; ++i) {
        const engine::DisplayObject* button = findImage(options, buttons[i]);
        ASSERT_NE(button, nullptr) << buttons[i];
        expectAt(frames[i], centre(*button), buttons[i]);
        const engine::Bounds frame = frames[i]->contentBounds();
        const engine::Bounds inside = button->contentBounds();
        EXPECT_TRUE(frame.xMin < inside.xMin && frame.xMax > inside.xMax && frame.yMin < inside.yMin && frame.yMax > inside.yMax) << buttons[i];
        EXPECT_GE(frame.xMin, 0);
        EXPECT_LE(frame.xMax, w);
    }
    EXPECT_LE(frames[0]->contentBounds().xMax, frames[1]->contentBounds().xMin);
    const engine::DisplayObject* soundSwitch = findImage(options, "art/options/check-icon2.png");
    ASSERT_NE(soundSwitch, nullptr);
    expectAt(findImage(hint, "art/img_circle.png"), centre(*soundSwitch), "the touch point");
    const engine::DisplayObject* closeKey = findImage(options, "art/help-close.png");
    ASSERT_NE(closeKey, nullptr);
    expectAt(findImage(hint, "art/help-close.png"), centre(*closeKey), "the close picture");

    if (GetParam().device.platform == engine::PlatformKind::ios) {
        // The iPhone: 320 wide, status bar 20.
        expectAt(frames[0], { 76, 110 }, "the scan frame");
        expectAt(frames[1], { 244, 110 }, "the address frame");
        EXPECT_DOUBLE_EQ(frames[0]->contentBounds().width(), 148);
        EXPECT_DOUBLE_EQ(frames[0]->contentBounds().height(), 55);
        expectAt(findImage(hint, "art/img_circle.png"), { 280, 159 }, "the touch point");
        expectAt(findImage(hint, "art/help-close.png"), { 40, 40 }, "the close picture");
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, OptionsHintTest, ::testing::Values(Phone { "iPhone", kalvo::testing::iPhone() }, Phone { "Android", kalvo::testing::android() }),
    [](const auto& info) { return std::string(info.param.name); });

// The remote's hint is closing (its slide out takes 300 ms) when the promo opens over it: the
// hint closes itself, the promo stays on top, and once the promo is closed nothing is left over
// the screen to swallow touches.
TEST(Instruction, ClosesItselfOnlyWhateverOpenedAboveIt)
{
    kalvo::testing::TestApp app;
    auto& director = app.director();
    director.registry().popups["cover"] = [](kalvo::AppContext& context, const kalvo::Value&) { return std::make_unique<kalvo::View>(context); };
    int screenTouches = 0;
    auto& screen = app.engine().display().newRect(*app.screens, 160, 240, 320, 480);
    screen.touchListener = [&](engine::TouchEvent& event) {
        screenTouches += event.phase == engine::TouchPhase::began;
        return true;
    };
    int hintClosed = 0;
    kalvo::popups::openInstruction(director, kalvo::popups::instructionScreen::remote, [&](const std::optional<kalvo::Value>&) { ++hintClosed; });
    app.advance(1000);
    app.tap(160, 300);
    app.advance(100);
    director.openPopup({ .moduleName = "cover" });
    app.advance(150); // mid-way through the slide out
    EXPECT_EQ(director.popupCount(), 2);
    EXPECT_EQ(hintClosed, 0);
    app.advance(300);
    ASSERT_EQ(director.popupCount(), 1);
    EXPECT_EQ(hintClosed, 1);
    EXPECT_TRUE(director.topPopup()->isTop);
    EXPECT_EQ(findImage(*director.topPopup(), "art/help-close.png"), nullptr); // the cover, not the hint

    app.tap(160, 300);
    EXPECT_EQ(screenTouches, 0); // the cover takes it
    director.closePopup();
    app.advance(10);
    EXPECT_EQ(director.popupCount(), 0);
    app.tap(160, 300);
    EXPECT_EQ(screenTouches, 1);
    EXPECT_EQ(hintClosed, 1);
}

// With more popups than the scene manager keeps views of, a covered popup that closes itself
// makes room: the oldest recycled one is built again, under the others.
TEST(Instruction, ACoveredPopupClosingItselfRebuildsTheOldestRecycledOne)
{
    kalvo::testing::TestApp app;
    auto& director = app.director();
    int built = 0;
    director.registry().popups["plain"] = [&](kalvo::AppContext& context, const kalvo::Value&) {
        ++built;
        return std::make_unique<kalvo::View>(context);
    };
    for (int i = 0; i < 11; ++i)
        director.openPopup({ .moduleName = "plain" });
    ASSERT_EQ(director.popupAt(1), nullptr); // recycled
    kalvo::popups::openInstruction(director, kalvo::popups::instructionScreen::remote);
    director.openPopup({ .moduleName = "plain" });
    app.advance(1000);
    ASSERT_EQ(director.popupCount(), 13);
    kalvo::View* hint = director.popupAt(12);
    ASSERT_NE(hint, nullptr);
    hint->call(kalvo::hook::closeScene);
    app.advance(400);
    EXPECT_EQ(director.popupCount(), 12);
    EXPECT_EQ(built, 12 + 1); // the plain ones, and the third once more
    EXPECT_EQ(director.popupAt(2), nullptr); // still recycled: twelve popups, ten views
    ASSERT_NE(director.popupAt(3), nullptr);
    EXPECT_EQ(&app.popups->child(0), director.popupAt(3));
    EXPECT_TRUE(director.popupAt(12)->isTop);
}
