#include "app/libs/core/download.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/fileNames.h"

namespace kalvo {

using namespace engine;

Download::Download(AppContext& context)
    : m_context(context)
    , m_engine(context.engine)
{
}

Download::~Download()
{
    for (auto& [requestId, request] : m_inFlight)
        request.cancel();
}

std::optional<std::string> Download::kindOf(std::string_view url)
{
    if (url.find("jpg") != std::string_view::npos)
        return "jpg";
    if (url.find("png") != std::string_view::npos)
        return "png";
    return std::nullopt;
}

std::string Download::cacheName(std::string_view id, std::string_view kind)
{
    return safeFileName(id) + "." + std::string(kind);
}

DownloadHandle Download::image(Group& group, const std::string& url, const ImageOptions& options, Handler handler)
{
    const auto kind = kindOf(url);
    if (!kind) {
        if (handler)
            handler({ .isError = true });
        return {};
    }
    const std::string id = options.id.value_or("invalid");
    const std::filesystem::path file = m_engine.files().path(cacheName(id, *kind), BaseDir::temporary);

    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        show(group, file, options, handler);
        return {};
    }

    HttpRequest request;
    request.url = url;
    request.downloadTo = file;
    // Pictures may be served from elsewhere than the address a document names.
    request.followRedirects = true;
    auto requestId = std::make_shared<RequestId>(0);
    // The reply finds its group only if it still exists.
    auto done = [this, weakGroup = Weak<Group>(group), id, file, options, handler = std::move(handler), requestId](const HttpReply& reply) {
        m_inFlight.erase(*requestId);
        // A later download under the same id has taken the entry: it stays.
        if (auto it = m_pending.find(id); it != m_pending.end() && it->second == *requestId)
            m_pending.erase(it);
        const bool saved = !reply.isError && reply.status >= 200 && reply.status < 300 && reply.file == file;
        if (!saved)
            m_context.print({ "error photo" });
        // Whoever asked for a picture in a group that is gone has gone with it.
        Group* target = weakGroup.get();
        if (!target)
            return;
        if (!saved) {
            if (handler)
                handler({ .isError = true });
            return;
        }
        m_engine.pictures().forget(file); // a file of this name may have been shown before
        show(*target, file, options, handler);
    };
    auto& http = m_engine.http();
    // Replies never arrive from inside send(), so the id is known before any reply.
    *requestId = http.send(std::move(request), std::move(done));
    m_inFlight.emplace(*requestId, PendingRequest(http, *requestId));
    m_pending[id] = *requestId;
    return DownloadHandle(*this, *requestId);
}

void Download::show(Group& group, const std::filesystem::path& file, const ImageOptions& options, const Handler& handler)
{
    Display& display = m_engine.display();
    // A file that holds no picture the engine shows (unreadable, or refused as picture bombs
    // are) fails as a failed download does.
    const auto loaded = display.pictures().load(file);
    if (loaded->missing()) {
        m_context.print({ "error photo" });
        if (handler)
            handler({ .isError = true });
        return;
    }
    const double width = options.w.value_or(display.contentWidth());
    const double height = options.h.value_or(display.contentHeight());
    auto& picture = group.add<Image>(loaded, width, height);
    picture.x = display.centerX();
    picture.y = display.centerY();
    if (handler)
        handler({ .img = &picture });
}

void Download::cancelNetwork(const std::optional<std::string>& id)
{
    if (id) {
        if (auto it = m_pending.find(*id); it != m_pending.end())
            cancelRequest(it->second);
        return;
    }
    auto pending = m_pending;
    for (auto& [pendingId, requestId] : pending)
        cancelRequest(requestId);
    // Downloads replaced under their id go too, without a line: none of them is wanted now.
    for (auto& [requestId, request] : m_inFlight)
        request.cancel();
    m_inFlight.clear();
}

void Download::cancelRequest(RequestId requestId)
{
    auto it = m_inFlight.find(requestId);
    if (it == m_inFlight.end())
        return;
    it->second.cancel();
    m_inFlight.erase(it);
    for (auto pending = m_pending.begin(); pending != m_pending.end(); ++pending) {
        if (pending->second == requestId) {
            const std::string id = pending->first;
            m_pending.erase(pending);
            m_context.print({ "Cancel: " + id });
            return;
        }
    }
}

DownloadHandle::DownloadHandle(Download& download, RequestId request)
    : m_download(download)
    , m_request(request)
{
}

void DownloadHandle::cancel()
{
    if (Download* download = m_download.get())
        download->cancelRequest(m_request);
    m_download.reset();
}

bool DownloadHandle::isActive() const
{
    const Download* download = m_download.get();
    return download && download->m_inFlight.count(m_request) > 0;
}

}
