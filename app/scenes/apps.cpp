/*
 * Shows the apps of one category as tiles in a scroll view and starts the tapped one on the box.
 * The scroll view calls buildItem and removeItem with indexes that count from 1, and each tile
 * takes its picture from the temporary directory or downloads it first. A tap runs two things side
 * by side, the box's answer and the tile's flash, which meet in afterOpening. Tiles are held
 * weakly by slot, so late replies and timers look their tile up again instead of keeping a
 * reference to it.
 */
#include "app/scenes/apps.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/api/fileNames.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/customs/menu.h"
#include "app/scenes/guide.h"
#include "engine/Engine.h"

#include <filesystem>
#include <set>
#include <vector>

namespace kalvo::scenes {

using namespace engine;

namespace {

constexpr double topInset = 97;
constexpr double bottomInset = 34;
constexpr double flashAlpha = 0.5;
constexpr double flashMs = 100;
constexpr double flashPauseMs = 100;
const Color tileBorder { 0.82f, 0.82f, 0.82f, 1 };
const Color tileFill { 0.96f, 0.96f, 0.96f, 1 };

class AppsScreen final : public View {
public:
    AppsScreen(AppContext& context, const Value& params, const AppsLook& look)
        : View(context)
        , m_look(look)
    {
        const std::string category = member<std::string>(params, "categoryId").value_or("all");
        context.print({ "category show: ", category });
        for (const AppRecord* app : context.api->returnActiveApps(category))
            m_apps.push_back(*app); // the screen keeps what it shows: a data reset may empty the Box link's
        // One slot per app, empty while its tile is not built; sized before the scroll view can
        // ask for tiles.
        m_tiles.resize(m_apps.size());

        Display& display = context.engine.display();
        // Fills in the screen's own copy of the look, before listSetup and buildItem read the
        // width.
        if (m_look.tileWidth <= 0)
            m_look.tileWidth = display.contentWidth();
        auto& scroll = keep(newScrollView(context.engine, *this, { .top = topInset + context.settings.statusBarHeight, .bottom = bottomInset }));
        m_scroll = Weak<ScrollView>(scroll);
        // The hooks, m_scroll and the slots are all in place before listSetup, so tiles built
        // during that call would work.
        scroll.buildItem = [this](int index, double x, double y) { buildItem(index, x, y); };
        scroll.removeItem = [this](int index) { removeItem(index); };
        scroll.listSetup(m_look.perRow, display.contentWidth(), static_cast<int>(m_apps.size()), m_look.tileWidth, m_look.tileHeight, m_look.rowGap, 0);

        on(hook::autoStart, [this] { this->context.analytics.logEvent(m_look.enterEvent); });
    }

private:
    // Index 1 is the first app. Index 0 wraps to a huge position, for which at() throws
    // std::out_of_range.
    const AppRecord& app(int index) const { return m_apps.at(static_cast<size_t>(index - 1)); }

    std::filesystem::path pictureFile(const AppRecord& record) const
    {
        // Without a picture id the app's Id names the file in both views, so the look's suffix is
        // what keeps the grid and list pictures apart.
        const std::optional<std::string>& pictureId = m_look.gridPicture ? record.GridImgId : record.ListImgId;
        return context.engine.files().path(appPictureFile(pictureId.value_or(record.Id), m_look.cacheSuffix), BaseDir::temporary);
    }

    void buildItem(int index, double x, double y)
    {
        ScrollView* scroll = m_scroll.get();
        if (!scroll || index < 1 || static_cast<size_t>(index) > m_apps.size())
            return;
        // Clears a tile still in this slot; otherwise overwriting the weak reference would leave
        // it on screen with nothing here to remove it.
        removeItem(index);
        Display& display = context.engine.display();
        auto& tile = display.newGroup(*scroll);
        tile.x = x;
        tile.y = y;
        auto& face = display.newRect(tile, 0, 0, m_look.tileWidth, m_look.tileHeight);
        face.fill = tileFill;
        face.strokeWidth = 1;
        face.strokeColor = tileBorder;
        face.tapListener = [this, index](TapEvent&) {
            touchTile(index);
            return true;
        };
        // Stored before the picture is fetched, since the download's reply finds the tile through
        // this slot.
        m_tiles[static_cast<size_t>(index - 1)] = Weak<Group>(tile);

        const AppRecord& record = app(index);
        const std::filesystem::path file = pictureFile(record);
        // The error_code overload reports a file system failure as "no file" instead of throwing,
        // which leads to a download.
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            showPicture(tile, file, index);
        else
            download(index, record, file);
        scroll->updateScrollBars();
    }

    // The tile's picture, or its name where the picture is missing, unreadable or refused.
    void showPicture(Group& tile, const std::filesystem::path& file, int index)
    {
        const auto picture = file.empty() ? nullptr : context.engine.pictures().load(file);
        if (!picture || picture->missing())
            newText(context, &tile, app(index).Name, 0, 0, context.css["placeholder_channelName"]);
        else
            tile.add<Image>(picture, m_look.pictureWidth, m_look.pictureHeight);
    }

    // One download per app at a time; it goes on when its tile is removed and fills the cache.
    void download(int index, const AppRecord& record, const std::filesystem::path& file)
    {
        // If a tile is scrolled away and back during its download, the rebuilt tile sends no
        // second request; the first reply fills it.
        if (m_downloading.contains(record.Id))
            return;
        m_downloading.insert(record.Id);
        HttpRequest request;
        request.url = m_look.gridPicture ? record.GridImg_url : record.ListImg_url;
        request.downloadTo = file;
        request.followRedirects = true;
        HttpClient& http = context.engine.http();
        // Captures the path and the id by value, because the caller's local path is gone when the
        // reply comes.
        const RequestId id = http.send(std::move(request), guard([this, index, file, appId = record.Id](const HttpReply& reply) {
            m_downloading.erase(appId);
            // A 404 page written to the file does not count as a picture: status, error flag and
            // target path must all agree.
            const bool saved = !reply.isError && reply.status >= 200 && reply.status < 300 && reply.file == file;
            if (!saved)
                context.print({ "error photo" });
            else
                context.engine.pictures().forget(file); // a file of this name may have been shown before
            Group* tile = m_tiles[static_cast<size_t>(index - 1)].get();
            if (!tile)
                return;
            // An empty path makes showPicture write the app's name.
            showPicture(*tile, saved ? file : std::filesystem::path(), index);
        }));
        keep(PendingRequest(http, id));
    }

    void removeItem(int index)
    {
        if (index < 1 || static_cast<size_t>(index) > m_tiles.size())
            return;
        if (Group* tile = m_tiles[static_cast<size_t>(index - 1)].get())
            tile->removeSelf();
        // With the slot empty, a repeated removal does nothing.
        m_tiles[static_cast<size_t>(index - 1)].reset();
    }

    // The app is started on the box while the tile flashes; the screen goes to the remote
    // once both are done and the box has started it, and stays, telling why, when it has not.
    void touchTile(int index)
    {
        Group* tile = m_tiles[static_cast<size_t>(index - 1)].get();
        if (!tile || m_opening)
            return;
        m_opening = true; // one app at a time
        m_flashed = false;
        // Cleared before the request goes out, so that an answer given during the call is not
        // wiped.
        m_opened.reset();
        keep(context.api->turnOnApp(app(index).Id, guard([this](Api::AppOpening opening) {
            m_opened = opening;
            afterOpening();
        })));
        // The flash dims for 100 ms, waits 100 ms and brightens for 100 ms, so the screen changes
        // after about 300 ms at the earliest.
        animate(*tile, { .alpha = flashAlpha, .time = flashMs, .easing = Easing::inOutQuad, .onComplete = [this, index] {
            after(flashPauseMs, [this, index] {
                auto flashed = [this] {
                    m_flashed = true;
                    afterOpening();
                };
                // A tile removed during the pause counts as flashed, or afterOpening would wait
                // for it forever.
                if (Group* shown = m_tiles[static_cast<size_t>(index - 1)].get())
                    animate(*shown, { .alpha = 1, .time = flashMs, .easing = Easing::inOutQuad, .onComplete = flashed });
                else
                    flashed();
            });
        } });
    }

    // Called by both the answer and the flash; whichever comes first returns here. An answer after
    // 120 ms therefore waits for the flash to end.
    void afterOpening()
    {
        if (!m_flashed || !m_opened)
            return;
        if (*m_opened == Api::AppOpening::started) {
            toRemote();
            return;
        }
        // Tiles accept taps again. After a successful start the flag stays set, so no second app
        // is started while the screen is being replaced.
        m_opening = false;
        guide::tell(*this, *m_opened == Api::AppOpening::refused ? "alert_app_refused" : "alert_stb_no_answer");
    }

    // Replaces this screen: the last thing the view does.
    void toRemote()
    {
        // The menu's screenManager also marks the remote button and moves the arrow;
        // changeSubScreen leaves the mark as it is.
        if (m_look.highlightRemote)
            customs::screenManager(*context.director, customs::screenTag::remote);
        else
            customs::changeSubScreen(*context.director, customs::screenTag::remote);
    }

    AppsLook m_look;
    std::vector<AppRecord> m_apps;
    std::vector<Weak<Group>> m_tiles;
    std::set<std::string> m_downloading;
    Weak<ScrollView> m_scroll;
    bool m_opening = false; // an app is being started
    bool m_flashed = false;
    std::optional<Api::AppOpening> m_opened; // what the box said, once it has
};

}

std::string appPictureFile(const std::string& pictureId, const std::string& suffix)
{
    // The suffix is appended unchanged, so it has to be fit for a file name already.
    return safeFileName(pictureId) + suffix;
}

std::unique_ptr<View> newAppsScreen(AppContext& context, const Value& params, const AppsLook& look)
{
    return std::make_unique<AppsScreen>(context, params, look);
}

}
