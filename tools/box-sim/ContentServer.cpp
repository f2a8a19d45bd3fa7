/*
 * Answers GET and HEAD requests for documents, a landing page and pictures. A file in the assets
 * folder comes first, then the fixed documents, then the picture cache, and last a picture drawn
 * from the guide's or the operator's data. Drawn pictures are kept by path for the server's
 * lifetime under a mutex, while asset files are read anew for each request.
 */
#include "box-sim/ContentServer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "box-sim/Picture.h"

namespace boxsim {

namespace {

// The name between a folder and ".png", or nothing when the path is not of that form.
std::optional<std::string> pictureName(const std::string& path, std::string_view folder)
{
    // Cuts off both ends: with the folder "/logo/", the path "/logo/12.png" has 12 - 6 - 4 = 2
    // characters left, the name "12".
    if (!path.starts_with(folder) || !path.ends_with(".png"))
        return std::nullopt;
    return path.substr(folder.size(), path.size() - folder.size() - 4);
}

// Endings are compared with their case, so ".PNG" gets the general binary type.
std::string contentTypeFor(const std::string& path)
{
    if (path.ends_with(".png"))
        return "image/png";
    if (path.ends_with(".jpg") || path.ends_with(".jpeg"))
        return "image/jpeg";
    if (path.ends_with(".json"))
        return "application/json; charset=utf-8";
    if (path.ends_with(".html"))
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

Reply notFound() { return { 404, "Not Found", "text/plain; charset=utf-8" }; }

constexpr const char* landingPage = "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\"><title>Kalvo Player</title></head>\n"
                                    "<body><h1>Nowość w Kalvo Player</h1><p>Kino na życzenie: setki filmów bez wychodzenia z domu.</p></body></html>\n";

} // namespace

// An empty assets folder turns file lookup off. The guide and the operator data are held by
// reference and must outlive the server.
ContentServer::ContentServer(std::string baseUrl, const Guide& guide, const OperatorData& operatorData,
    std::string assetsFolder)
    : m_baseUrl(std::move(baseUrl))
    , m_guide(guide)
    , m_operator(operatorData)
    , m_assets(std::move(assetsFolder)) {}

Reply ContentServer::handle(const Request& request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return { 405, "Method Not Allowed", "text/plain" };
    const std::string& path = request.path;
    // Asked before the built-in answers, so a file with the same path replaces a document or a
    // generated picture.
    if (auto file = fromAssets(path))
        return *file;

    if (path == appsDocumentPath || path == appsDocumentProductionPath)
        return Reply::json(m_operator.appsDocument());
    if (path == promoDocumentPath)
        return Reply::json(m_operator.promoDocument());
    if (path == promoLandingPath)
        return { 200, landingPage, "text/html; charset=utf-8" };

    {
        // The lock ends with this block, so a slow drawing does not block requests for other
        // pictures.
        std::lock_guard lock(m_mutex);
        if (const auto cached = m_pictures.find(path); cached != m_pictures.end()) {
            return { 200, cached->second, "image/png" };
        }
    }
    auto picture = generatedPicture(path);
    if (!picture)
        return notFound();
    std::lock_guard lock(m_mutex);
    // Two threads may have drawn the same picture meanwhile; emplace keeps the one stored first,
    // and both answer with it. Paths without a picture are not stored.
    const auto& stored = m_pictures.emplace(path, std::move(*picture)).first->second;
    return { 200, stored, "image/png" };
}

// An unknown name, or a channel without a logo, gives nothing, which handle turns into 404.
std::optional<std::string> ContentServer::generatedPicture(const std::string& path) const
{
    if (const auto id = pictureName(path, logoFolder)) {
        const Channel* channel = m_guide.channel(*id);
        if (!channel || !channel->hasLogo)
            return std::nullopt;
        return logoPicture(channel->name);
    }
    // Tiles are drawn at twice the size the app shows them (145 x 86 and 295 x 86).
    if (const auto key = pictureName(path, gridTileFolder)) {
        if (const AppTile* tile = m_operator.tile(*key))
            return tilePicture(tile->name, 290, 172);
    }
    if (const auto key = pictureName(path, listTileFolder)) {
        if (const AppTile* tile = m_operator.tile(*key))
            return tilePicture(tile->name, 590, 172);
    }
    if (const auto name = pictureName(path, promoPictureFolder)) {
        if (*name == "promo_start")
            return promoPicture("Kino na życzenie");
        if (*name == "promo_lato")
            return promoPicture("Lato z Kalvo");
    }
    return std::nullopt;
}

std::optional<Reply> ContentServer::fromAssets(const std::string& path) const
{
    if (m_assets.empty())
        return std::nullopt;
    // The decoded path must stay inside the folder: no "..", no NUL, no backslashes.
    const std::filesystem::path relative = std::filesystem::path(path).relative_path();
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return std::nullopt;
    for (const auto& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    // The path was made relative above because joining an absolute one would discard the assets
    // folder.
    const std::filesystem::path file = std::filesystem::path(m_assets) / relative;
    std::error_code error;
    // With the error code, a failed check does not throw; missing files and folders simply leave
    // the request to the built-in answers.
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    if (path.ends_with(".json")) {
        const std::string marker = "${CONTENT}";
        // The search resumes after the inserted address: a marker at 10 replaced by 20 characters
        // continues at 30. Inserted text is thus never scanned again, which could otherwise loop
        // forever.
        for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + m_baseUrl.size())) {
            body.replace(at, marker.size(), m_baseUrl);
        }
    }
    return Reply { 200, std::move(body), contentTypeFor(path) };
}

} // namespace boxsim
