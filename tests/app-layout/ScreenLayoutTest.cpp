// The built screens, pads and popups on every device the simulator offers: every key, text and
// picture on the screen and clear of the strips (the status bar, the menu with its sub-menu
// band, the remote's top strip and bottom panel, the popups' input bars) unless it sits on one,
// and no point of the screen taken by two touch targets.
#include "support/DisplayTree.h"
#include "support/TestApp.h"

#include "app/libs/api/api.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/customs/menu.h"
#include "app/scenes/modules.h"
#include "engine/display/Image.h"
#include "engine/native/Native.h"
#include "sim/Devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace kalvo;
using namespace kalvo::testing;
using engine::Bounds;
using engine::DisplayObject;

namespace {

constexpr double tolerance = 0.5; // content units a drawn box may pass an edge by
constexpr double touchTolerance = 1; // and a touch target's box

// The app's five root layers on a device's own screen, a box that answers every key, and the
// first-use overlays already seen.
class LayoutApp : public TestApp {
public:
    explicit LayoutApp(const sim::DeviceModel& model)
        : TestApp(sim::deviceInfo(model, model.isAndroid ? engine::PlatformKind::android : engine::PlatformKind::ios), { .layers = false, .realFonts = true, .deviceScreen = true })
    {
        auto& display = t->display();
        auto& stage = t->stage();
        auto& background = display.newGroup(stage);
        display.newRect(background, display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
        screens = &display.newGroup(stage);
        menus = &display.newGroup(stage);
        subMenus = &display.newGroup(stage);
        popups = &display.newGroup(stage);
        director().assignGroups({ .sceneGroup = screens, .popupGroup = popups, .custom = AssignGroups::Custom { .group = subMenus, .customId = customId::subMenu } });

        context->saveData.stbActive = "10.0.0.5";
        context->saveData.instructionSeen = { .remote = true, .epg = true, .list = true, .grid = true, .options = true };
        context->api = std::make_unique<Api>(boxLinkServices(*context));
        context->settings.setStatusBar(true);
        http().when("/sendKey", engine::ScriptedHttp::ok(R"({"status":"OK"})"));
        http().when("/Main/State/get", engine::ScriptedHttp::ok(R"({"standby":false})"));
        http().when("/RemoteControl/Volume/get", engine::ScriptedHttp::ok(R"({"volume":30,"muted":false})"));
        // Every day the box is asked about has programmes: the day picker lists them all.
        http().when("channelId=tele5", engine::ScriptedHttp::ok("[]"));
        director().buildCustom({ .moduleName = module::menu, .customId = customId::menu, .group = menus });
        advance(500);
    }
    ~LayoutApp() override
    {
        director().removeAll();
        context->api.reset();
    }

    double width() { return t->display().contentWidth(); }
    double height() { return t->display().contentHeight(); }
    double statusBar() { return context->settings.statusBarHeight; }

    engine::Group* menus = nullptr;
    engine::Group* subMenus = nullptr;
};

// A strip that other things must keep clear of unless they sit on it: drawn over it, their
// middle within its seat (the whole strip, or the middle half of a popup's input bar).
struct Strip {
    std::string name;
    Bounds box;
    size_t order; // drawing order; what is drawn later lies above
    double seatTop;
    double seatBottom;
};

struct Shown {
    const DisplayObject* object;
    Bounds box;
    size_t order;
};

std::string describe(const DisplayObject& object)
{
    if (auto* text = dynamic_cast<const engine::Text*>(&object))
        return "text \"" + text->text() + "\"";
    std::string what = object.name.empty() ? "" : "\"" + object.name + "\" ";
    if (auto* image = dynamic_cast<const engine::Image*>(&object))
        return what + image->picture().source().substr(image->picture().source().rfind("art/"));
    if (auto* sprite = dynamic_cast<const engine::Sprite*>(&object))
        return what + "sprite " + sprite->sequence();
    if (dynamic_cast<const engine::TextField*>(&object))
        return what + "the text field";
    if (auto* group = dynamic_cast<const engine::Group*>(&object)) {
        for (const engine::Text* label : collectAll<engine::Text>(*group))
            return what + "the button \"" + label->text() + "\"";
        for (const engine::Image* picture : collectAll<engine::Image>(*group))
            return what + "the button of " + describe(*picture);
    }
    return what + (object.isVisible ? "a shape" : "an undrawn area");
}

std::string format(const Bounds& b)
{
    std::ostringstream out;
    out << "(" << b.xMin << ", " << b.yMin << ") to (" << b.xMax << ", " << b.yMax << ")";
    return out.str();
}

bool overlaps(const Bounds& a, const Bounds& b, double by = tolerance)
{
    const Bounds common = a.intersected(b);
    return common.xMax - common.xMin > by && common.yMax - common.yMin > by;
}

bool isBackground(const Bounds& box, LayoutApp& app)
{
    return box.width() >= app.width() - tolerance && box.height() >= app.height() - tolerance;
}

// The strip pictures: the main menu with its sub-menu band and the status bar's background,
// the remote's top strip and bottom panel.
bool isStripPicture(const DisplayObject& object)
{
    auto* image = dynamic_cast<const engine::Image*>(&object);
    if (!image)
        return false;
    // Either set of the pictures: "art/a/b.png" or "art/a/b@4x.png".
    const std::string& source = image->picture().source();
    for (const char* strip : { "art/menu/topMenuBg", "art/statusBarBg", "art/menu/subMenuBg", "art/remote/bottomButtonsBg" }) {
        if (source.find(strip) != std::string::npos)
            return true;
    }
    return false;
}

// The box of the part of a target that takes touches: its box, narrowed by its hit shape.
Bounds touchBox(const DisplayObject& object)
{
    if (!object.hitShape)
        return object.contentBounds();
    const Bounds local = object.localBounds();
    Bounds hit;
    for (double y = local.yMin + 0.25; y < local.yMax; y += 0.5) {
        for (double x = local.xMin + 0.25; x < local.xMax; x += 0.5) {
            if (object.hitShape({ x, y }))
                hit.add(Bounds::of(x - 0.25, y - 0.25, x + 0.25, y + 0.25));
        }
    }
    return hit.isEmpty() ? hit : object.contentTransform().apply(hit);
}

// The scene manager's edge-swipe strip of an iOS popup: the platform's back gesture along the
// left edge, which takes every touch there by design.
bool isEdgeSwipe(const DisplayObject& object, const Bounds& box, LayoutApp& app)
{
    return !object.isVisible && object.isHitTestable && box.xMin < tolerance && box.width() < 31 && box.height() >= app.height() - tolerance;
}

// What is wrong with the layout under `scope` (the layers of a screen, or a popup): each line one
// fault. `bars` are strips that are not pictures (a popup's input bar), in content units. With
// `overStrips`, things may lie over the strips (a passing picture), only not under them.
std::vector<std::string> layoutFaults(LayoutApp& app, const std::vector<const engine::Group*>& scope, const std::vector<Bounds>& bars, bool overStrips)
{
    std::vector<Strip> strips;
    std::vector<Shown> drawn, touched;
    size_t order = 0;
    walkTree(app.t->stage(), [&](const DisplayObject& object) {
        ++order;
        const bool inScope = std::any_of(scope.begin(), scope.end(), [&](const engine::Group* root) { return isWithin(object, *root); });
        if (!inScope)
            return true;
        if (isStripPicture(object) && isDrawn(object)) {
            const Bounds box = object.contentBounds();
            strips.push_back({ describe(object), box, order, box.yMin, box.yMax });
            return true;
        }
        if (takesTouches(object)) {
            const Bounds box = touchBox(object);
            if (!isBackground(box, app) && !isEdgeSwipe(object, box, app))
                touched.push_back({ &object, box, order });
        }
        const bool picture = object.kind() == engine::ObjectKind::Image || object.kind() == engine::ObjectKind::Sprite;
        const auto* text = dynamic_cast<const engine::Text*>(&object);
        if ((picture || (text && !text->text().empty()) || object.kind() == engine::ObjectKind::Native) && isDrawn(object)) {
            if (auto box = drawnBox(object); box && !isBackground(*box, app))
                drawn.push_back({ &object, *box, order });
        }
        // What scrolls is meant to pass under the strips and off the screen: a clipping
        // container's content and a scroll view's (under the menu).
        return object.kind() != engine::ObjectKind::Container && !dynamic_cast<const ScrollView*>(&object);
    });
    // A popup's bars lie under everything else of the popup.
    for (const Bounds& bar : bars)
        strips.push_back({ "the input bar", bar, 0, bar.yMin + bar.height() / 4, bar.yMax - bar.height() / 4 });
    if (app.statusBar() > 0)
        strips.push_back({ "the status bar", Bounds::of(0, 0, app.width(), app.statusBar()), SIZE_MAX, 0, 0 });

    std::vector<std::string> faults;
    // What overlaps a strip must sit on it: drawn over it, its middle on it.
    auto clearOfStrips = [&](const Shown& item, const char* what, double by) {
        const Bounds& b = item.box;
        const double middle = (b.yMin + b.yMax) / 2;
        for (const Strip& strip : strips) {
            if (!overlaps(b, strip.box, by))
                continue;
            if (item.order > strip.order && (overStrips || (middle >= strip.seatTop && middle <= strip.seatBottom)))
                continue;
            faults.push_back(describe(*item.object) + what + format(b) + (item.order < strip.order ? " is cut by " : " lies over ") + strip.name + " at " + format(strip.box));
        }
    };
    for (const Shown& item : drawn) {
        const Bounds& b = item.box;
        if (b.xMin < -tolerance || b.yMin < -tolerance || b.xMax > app.width() + tolerance || b.yMax > app.height() + tolerance)
            faults.push_back(describe(*item.object) + " drawn at " + format(b) + " runs off the screen");
        clearOfStrips(item, " drawn at ", tolerance);
    }
    for (const Shown& target : touched)
        clearOfStrips(target, " taking touches at ", touchTolerance);
    // Two targets share a point when a touch there hits both (their boxes and hit shapes).
    for (size_t i = 0; i < touched.size(); ++i) {
        for (size_t j = i + 1; j < touched.size(); ++j) {
            const Shown& a = touched[i];
            const Shown& b = touched[j];
            if (isWithin(*a.object, *b.object) || isWithin(*b.object, *a.object) || !overlaps(a.box, b.box, touchTolerance))
                continue;
            const Bounds common = a.box.intersected(b.box);
            Bounds shared;
            for (double y = common.yMin + 0.25; y < common.yMax; y += 0.5) {
                for (double x = common.xMin + 0.25; x < common.xMax; x += 0.5) {
                    bool hitA = false, hitB = false;
                    for (auto& hit : app.t->stage().hitTest({ x, y })) {
                        hitA |= hit.get() == a.object;
                        hitB |= hit.get() == b.object;
                    }
                    if (hitA && hitB)
                        shared.add(engine::Point { x, y });
                }
            }
            if (!shared.isEmpty())
                faults.push_back(describe(*a.object) + " and " + describe(*b.object) + " both take touches in " + format(shared));
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (auto& line : lines)
        out += "\n  " + line;
    return out;
}

// A case: what to build and where its faults are looked for.
struct Case {
    const char* name;
    std::function<void(LayoutApp&)> build;
    // The layers to look in: the popups, the menu and sub-menu (over a guide screen, whose own
    // content scrolls under them and off the screen), or all of a screen's.
    enum class Layers { screen, menus, popups } layers = Layers::screen;
    // Strips of the case that are not pictures, in content units.
    std::function<std::vector<Bounds>(LayoutApp&)> bars = {};
    // What it shows passes over the strips for a moment (the swipe feedback).
    bool overStrips = false;
};

// The remote with one of its pads, as the menu shows it.
void showRemote(LayoutApp& app, const char* tab)
{
    customs::screenManager(app.director(), customs::screenTag::remote);
    app.advance(500);
    app.director().fireScene("changeContent", { { "scene", tab } });
    app.advance(500);
}

// A guide screen with its sub-menu, as the menu opens it, over twelve channels with the day's
// programmes: titles with the marks above and below of Polish.
void showGuide(LayoutApp& app, const char* tag)
{
    Value channels = Value::array();
    for (int i = 1; i <= 12; ++i)
        channels.push_back({ { "id", "k" + std::to_string(i) }, { "zap", i }, { "name", "Kanał " + std::to_string(i) } });
    app.http().when("/Live/Channels/getList", engine::ScriptedHttp::ok(channels.dump()));
    Api& api = *app.context->api;
    api.getChannelsList({});
    app.advance(1);
    const char* titles[] = { "Żużel: przegląd tygodnia", "Źródła Ślęży", "Ćma", "Łódź nocą" };
    const auto now = static_cast<int64_t>(app.t.clock().wallSeconds());
    for (int i = 1; i <= 12; ++i) {
        ProgrammeList& list = api.returnChannelsData()[0]["k" + std::to_string(i)];
        for (int n = 0; n < 12; ++n)
            list.push_back({ .startTime = now - 3600 + n * 1800, .endTime = now - 1800 + n * 1800, .name = titles[(i + n) % 4], .subcategory = "Magazyn" });
    }
    customs::screenManager(app.director(), tag, 0);
    app.advance(1500);
}

void openPopup(LayoutApp& app, const char* module, Value params = {})
{
    app.director().openPopup({ .moduleName = module, .params = std::move(params), .nativeEffect = true });
    app.advance(1500);
}

// The input bar of the keyboard and entry popups: content width - 40 by 40, its centre
// `aboveBottom` above the bottom edge (250 on Android).
std::vector<Bounds> inputBar(LayoutApp& app, double aboveBottom)
{
    const double y = app.height() - (app.context->settings.isAndroid() ? 250 : aboveBottom);
    return { Bounds::of(20, y - 20, app.width() - 20, y + 20) };
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "the remote's d-pad", [](LayoutApp& app) { showRemote(app, "multi"); } },
        { "the remote's recorder pad", [](LayoutApp& app) { showRemote(app, "rec"); } },
        { "the remote's digit pad", [](LayoutApp& app) { showRemote(app, "abc"); } },
        { "the remote's tv pad", [](LayoutApp& app) { showRemote(app, "tv"); } },
        { "the swipe feedback", [](LayoutApp& app) {
             showRemote(app, "multi");
             app.drag(10, 200, 160, 200, 300);
             app.advance(400);
         },
            Case::Layers::screen, {}, true },
        { "the timeline", [](LayoutApp& app) { showGuide(app, customs::screenTag::epgGrid); }, Case::Layers::menus },
        { "the timeline's channel list", [](LayoutApp& app) { showGuide(app, customs::screenTag::epgList); }, Case::Layers::menus },
        { "the grid", [](LayoutApp& app) { showGuide(app, customs::screenTag::programsGrid); }, Case::Layers::menus },
        { "the grid's channel list", [](LayoutApp& app) { showGuide(app, customs::screenTag::programsList); }, Case::Layers::menus },
        { "the keyboard popup", [](LayoutApp& app) { openPopup(app, module::keyboard); }, Case::Layers::popups, [](LayoutApp& app) { return inputBar(app, 240); } },
        { "the address popup", [](LayoutApp& app) { openPopup(app, module::inputIp); }, Case::Layers::popups, [](LayoutApp& app) { return inputBar(app, 236); } },
        { "the name popup", [](LayoutApp& app) { openPopup(app, module::inputName, { { "ip", "192.168.1.20" }, { "name", "Salon" } }); }, Case::Layers::popups, [](LayoutApp& app) { return inputBar(app, 236); } },
        { "a box row's menu", [](LayoutApp& app) { openPopup(app, module::nativeOptions); }, Case::Layers::popups },
        { "the day picker", [](LayoutApp& app) { openPopup(app, module::pickDay, { { "yPos", 90 }, { "whatDay", 0 }, { "whatScreen", "epg" } }); }, Case::Layers::popups },
        { "the options popup", [](LayoutApp& app) { openPopup(app, module::options); }, Case::Layers::popups },
        { "the remote's first-use overlay", [](LayoutApp& app) { openPopup(app, module::instruction, { { "whatScreen", "remote" } }); }, Case::Layers::popups },
        { "the options' first-use overlay", [](LayoutApp& app) { openPopup(app, module::instruction, { { "whatScreen", "options" } }); }, Case::Layers::popups },
    };
    return all;
}

}

// One app a device, through the cases in turn, each closing the popups it opened. LAYOUT_SHOTS
// names a folder for a picture of every case on every device.
TEST(ScreenLayout, EveryKeyTextAndPictureClearOfTheStripsAndNoTwoTargetsOverlapOnEveryDevice)
{
    const char* shots = std::getenv("LAYOUT_SHOTS");
    for (const sim::DeviceModel& model : sim::deviceTable()) {
        LayoutApp app(model);
        for (size_t i = 0; i < cases().size(); ++i) {
            const Case& c = cases()[i];
            c.build(app);
            if (shots && *shots)
                app.screenshot(std::filesystem::path(shots) / model.name / (std::to_string(i + 1) + ".png"));
            std::vector<const engine::Group*> scope { app.screens, app.menus, app.subMenus };
            if (c.layers == Case::Layers::menus)
                scope = { app.menus, app.subMenus };
            else if (c.layers == Case::Layers::popups)
                scope = { app.popups };
            const auto faults = layoutFaults(app, scope, c.bars ? c.bars(app) : std::vector<Bounds> {}, c.overStrips);
            EXPECT_TRUE(faults.empty()) << c.name << " on " << model.name << ":" << joined(faults);
            while (app.director().popupCount() > 0) {
                app.director().closePopup();
                app.advance(1000);
            }
        }
    }
}
