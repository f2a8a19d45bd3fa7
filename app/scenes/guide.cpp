#include "app/scenes/guide.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "app/scenes/popups/instruction.h"
#include "engine/Engine.h"

#include <filesystem>

namespace kalvo::guide {

using namespace engine;

namespace {

constexpr const char* placeholderPicture = "art/popupBg.png";
constexpr size_t idTextLimit = 10;

}

std::optional<int> positionOf(const ProgrammeList& list, int64_t start)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].startTime == start)
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

bool hasDay(const ProgrammeStore& store, int day)
{
    return store.find(day) != store.end();
}

std::string cutText(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    size_t end = limit;
    // Continuation bytes (10xxxxxx) belong to the character before them.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

std::string timeRange(const Clock& clock, int64_t start, int64_t end)
{
    return timeAsString(clock, static_cast<double>(start)) + " - " + timeAsString(clock, static_cast<double>(end));
}

void ChannelLogos::show(Group& cell, const std::string& channelId, const LogoLook& look)
{
    AppContext& context = m_view.context;
    Display& display = context.engine.display();
    const std::filesystem::path file = context.engine.files().path(Api::channelLogoFile(channelId), BaseDir::temporary);
    auto place = [look](Image& picture) {
        picture.x = look.x;
        picture.y = look.y;
        picture.xScale = picture.yScale = look.scale;
    };
    auto showName = [this, look, channelId](Group& target) {
        newText(m_view.context, &target, cutText(channelId, idTextLimit), look.x, look.y, m_view.context.css["placeholder_channelName"]);
    };
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        // A cached file that holds no picture (unreadable, or refused) shows as a failed download.
        const auto picture = display.pictures().load(file);
        if (picture->missing())
            showName(cell);
        else
            place(cell.add<Image>(picture, look.width, look.height));
        return;
    }
    if (!context.api)
        return;
    auto& placeholder = display.newImageRect(cell, placeholderPicture, look.placeholderWidth, look.placeholderHeight);
    placeholder.x = look.x;
    placeholder.y = look.y;
    placeholder.isVisible = look.placeholderShown;
    m_started.insert(channelId);
    context.download.image(cell, context.api->channelLogoAddress(channelId), { .id = channelId, .w = look.width, .h = look.height },
        m_view.guard([this, look, place, showName, channelId, cellRef = Weak<Group>(cell), placeholderRef = Weak<Image>(placeholder)](const ImageOutcome& outcome) {
            m_started.erase(channelId);
            Image* shownPlaceholder = placeholderRef.get();
            if (outcome.isError || !outcome.img) {
                if (shownPlaceholder && !look.placeholderOnFailure)
                    shownPlaceholder->isVisible = false;
                if (Group* target = cellRef.get())
                    showName(*target);
                return;
            }
            place(*outcome.img);
            if (shownPlaceholder)
                shownPlaceholder->isVisible = false;
        }));
}

void ChannelLogos::cancelAll()
{
    AppContext& context = m_view.context;
    for (const std::string& id : m_started) {
        if (context.download.isPending(id))
            context.download.cancelNetwork(id);
    }
    m_started.clear();
}

void flashCell(View& view, const engine::Weak<engine::Group>& cell)
{
    constexpr double dimMs = 100;
    engine::Group* group = cell.get();
    if (!group)
        return;
    view.animate(*group, { .alpha = 0.5, .time = dimMs, .easing = engine::Easing::inOutQuad, .onComplete = [&view, cell] {
        if (engine::Group* dimmed = cell.get())
            view.animate(*dimmed, { .alpha = 1, .time = dimMs, .delay = dimMs, .easing = engine::Easing::inOutQuad });
    } });
}

void tell(View& view, std::string_view textKey)
{
    const Strings& strings = view.context.strings;
    view.context.engine.native().showAlert(std::string(strings["appName"]), std::string(strings[textKey]), { std::string(strings["ok"]) }, view.guard([](int) {}));
}

bool openInstructionOnce(AppContext& context, std::optional<bool>& seen, std::string_view whatScreen, Callback onClosed)
{
    if (seen.value_or(false))
        return false;
    seen = true;
    context.saveGameData();
    popups::openInstruction(*context.director, whatScreen, std::move(onClosed));
    return true;
}

}
