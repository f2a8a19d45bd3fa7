#pragma once

#include "engine/Engine.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

struct AppContext;

// What a picture request ends with: the picture shown, or an error.
struct ImageOutcome {
    engine::Image* img = nullptr;
    bool isError = false;
};

struct ImageOptions {
    std::optional<std::string> id; // names the cache file; none: "invalid"
    std::optional<double> w;       // the picture's size; default: the content area's
    std::optional<double> h;
};

class Download;

// A picture download as its owner keeps it (a view's keep): cancelling it cancels the download
// while it runs, as cancelNetwork does (with its console line while the download is still the
// one pending under its id). Empty, and never active, for a picture shown at once.
class DownloadHandle {
public:
    DownloadHandle() = default;
    void cancel();
    bool isActive() const;

private:
    friend class Download;
    DownloadHandle(Download& download, engine::RequestId request);
    engine::Weak<Download> m_download;
    engine::RequestId m_request = 0;
};

// Pictures fetched by address into cache files of the temporary directory, named after the
// caller's id, and shown in a given group.
//
//  - A cached file is used as it is, without asking the address again: a changed picture
//    needs a new id.
//  - The handler runs at most once: before image() returns for a cached file or an address of
//    no known kind, later for a download. A cancelled download, or one whose group is gone
//    when it ends, calls nothing.
//  - A file that holds no picture the engine shows (unreadable, or refused: another format, a
//    size beyond any screen) is an error, as a failed download is.
class Download : public engine::Trackable {
public:
    using Handler = std::function<void(const ImageOutcome&)>;

    explicit Download(AppContext& context);
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Shows the picture at `url` in `group`, w × h, centred on the content area; downloads it
    // first when its cache file is missing, and hands back that download.
    DownloadHandle image(engine::Group& group, const std::string& url, const ImageOptions& options = {}, Handler handler = {});
    // Cancels the pending download under `id`, or every pending download; no handler runs.
    void cancelNetwork(const std::optional<std::string>& id = std::nullopt);

    bool isPending(const std::string& id) const { return m_pending.count(id) > 0; }
    size_t pendingCount() const { return m_pending.size(); }

    // "jpg" when the address contains it anywhere, else "png" when it contains that, else none.
    static std::optional<std::string> kindOf(std::string_view url);
    // The cache file name for an id and a kind: the id's safe file name (safeFileName, the
    // same rule as the channel logos), a point and the kind; "promo7" gives "promo7.jpg".
    static std::string cacheName(std::string_view id, std::string_view kind);

private:
    friend class DownloadHandle;
    // Cancels one download in flight (no handler runs); the console names its id while it is
    // still the one pending there.
    void cancelRequest(engine::RequestId requestId);
    void show(engine::Group& group, const std::filesystem::path& file, const ImageOptions& options, const Handler& handler);

    AppContext& m_context;
    engine::Engine& m_engine;
    // The pending download under each id; a second download under an id replaces the first here.
    std::map<std::string, engine::RequestId, std::less<>> m_pending;
    // Every download in flight, replaced ones included, so that none outlives this.
    std::map<engine::RequestId, engine::PendingRequest> m_inFlight;
};

}
