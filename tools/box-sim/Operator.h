#pragma once
// The operator's documents: the apps document (categories and apps with their tile pictures),
// the box's own list of installed apps (a subset of the document's), and the promo document.

#include <optional>
#include <string>
#include <vector>

namespace boxsim {

enum class PromoAction { app,
    zap,
    url,
    none };

struct PromoSettings {
    bool enabled = true; // false: the document lists no promos
    PromoAction action = PromoAction::app;
    int startMonth = 1, startDay = 1, endMonth = 12, endDay = 31;
    int showEvery = 2;
    bool showOnce = false;
};

// Parses "MM-DD:MM-DD" into the settings' window; false when malformed.
bool parsePromoWindow(const std::string& text, PromoSettings& settings);

struct AppTile {
    std::string key; // key in the document's `apps`
    std::string id;  // the app's id on the box
    std::string name;
    bool pictures = true; // false: the document points at pictures that do not exist
};

class OperatorData {
public:
    // baseUrl is "http://host:port" of the content server that serves the pictures.
    OperatorData(const std::string& baseUrl, const PromoSettings& promo, const std::string& zapTarget);

    const std::string& appsDocument() const { return m_appsDocument; }
    const std::string& promoDocument() const { return m_promoDocument; }
    const std::vector<std::string>& boxAppIds() const { return m_boxAppIds; }
    const std::vector<AppTile>& tiles() const { return m_tiles; }
    const AppTile* tile(const std::string& key) const;

    // Replace a document or the box's list (from --apps-doc, --promo-doc, --box-apps).
    void setAppsDocument(std::string text) { m_appsDocument = std::move(text); }
    void setPromoDocument(std::string text) { m_promoDocument = std::move(text); }
    void setBoxAppIds(std::vector<std::string> ids) { m_boxAppIds = std::move(ids); }

private:
    std::string m_appsDocument;
    std::string m_promoDocument;
    std::vector<std::string> m_boxAppIds;
    std::vector<AppTile> m_tiles;
};

// Paths on the content server.
inline constexpr const char* appsDocumentPath = "/xmltv/lib/pilot/kalvoPadAppsSettings_v2.json";
inline constexpr const char* appsDocumentProductionPath = "/xmltv/lib/pilot/kalvoPadAppsSettings.json";
inline constexpr const char* promoDocumentPath = "/xmltv/lib/pilot/kalvoPadPromo.json";
inline constexpr const char* logoFolder = "/xmltv/logo/black/";
inline constexpr const char* gridTileFolder = "/xmltv/lib/pilot/img/grid/";
inline constexpr const char* listTileFolder = "/xmltv/lib/pilot/img/list/";
inline constexpr const char* promoPictureFolder = "/xmltv/lib/pilot/img/promo/";
inline constexpr const char* promoLandingPath = "/promo/index.html";

} // namespace boxsim
