/*
 * Turns the static tables of apps and categories, plus the promo settings, into two JSON texts,
 * once, when an OperatorData is constructed. The box's app ids and the tile list come from the
 * same app table as the apps document, so ids and keys agree between them. After construction
 * nothing is rebuilt: replacing a document through a setter leaves the tiles and the other lists
 * as they were.
 */
#include "box-sim/Operator.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace boxsim {

namespace {

using json = nlohmann::ordered_json;

// Filled by position, so the order of the fields matters to every row of the table. The flags
// default to true and a row writes them out only as far as the last one that differs: "sport"
// needs all four to turn off pictures, "stara-gra" only two.
struct AppSeed {
    const char* key;
    const char* id;
    const char* name;
    std::vector<const char*> categories;
    bool offered = true;    // isActive in the document
    bool onBox = true;      // the box reports it
    bool pictureIds = true; // the record carries GridImgId and ListImgId
    bool pictures = true;   // its pictures exist on the server
};

// Chosen to cover what the merge must handle: an inactive category ("archiwum", whose app also
// stands in "wideo"), a category whose apps the box lacks ("edukacja"), an app the document does
// not offer ("stara-gra"), one without picture ids and one whose pictures are missing.
const std::vector<AppSeed>& appSeeds()
{
    // Built on the first call and shared by later ones. The order of the rows is the order of the
    // apps in the document and of the ids the box reports.
    static const std::vector<AppSeed> seeds = {
        { "wideoteka", "pl.kalvo.wideoteka", "Wideoteka", { "wideo" } },
        { "kino", "pl.kalvo.kino", "Kino na życzenie", { "wideo" } },
        { "tvnaczas", "pl.kalvo.catchup", "TV na czas", { "wideo" } },
        { "sport", "pl.kalvo.sport", "Sport Live", { "wideo" }, true, true, true, false },
        { "archiwum", "pl.kalvo.archiwum", "Archiwum TV", { "archiwum", "wideo" } },
        { "radio", "pl.kalvo.radio", "Radio Fala", { "muzyka" } },
        { "karaoke", "pl.kalvo.karaoke", "Karaoke", { "muzyka", "gry" } },
        { "podcasty", "pl.kalvo.podcasty", "Podcasty", { "muzyka", "informacje" } },
        { "pogoda", "pl.kalvo.pogoda", "Pogoda Teraz", { "informacje" } },
        { "wiadomosci", "pl.kalvo.wiadomosci", "Wiadomości+", { "informacje" } },
        { "galeria", "pl.kalvo.galeria", "Galeria zdjęć", { "informacje" }, true, true, false },
        { "bajkowo", "pl.kalvo.bajkowo", "Bajkowo", { "dzieci" } },
        { "memory", "pl.kalvo.memory", "Memory", { "gry", "dzieci" } },
        { "szachy", "pl.kalvo.szachy", "Szachy", { "gry" } },
        { "stara-gra", "pl.kalvo.stara-gra", "Stara gra", { "gry" }, false, false },
        { "jezyki", "pl.kalvo.jezyki", "Języki obce", { "edukacja" }, true, false },
        { "lekcje", "pl.kalvo.lekcje", "Lekcje online", { "edukacja" }, true, false },
    };
    return seeds;
}

// The id must match the strings in AppSeed::categories.
struct CategorySeed {
    const char* id;
    const char* name;
    bool active;
};

constexpr CategorySeed categorySeeds[] = {
    { "wideo", "Wideo", true },
    { "muzyka", "Muzyka i radio", true },
    { "informacje", "Informacje", true },
    { "dzieci", "Dla dzieci", true },
    { "gry", "Gry", true },
    { "edukacja", "Edukacja", true },
    { "archiwum", "Archiwum", false },
};

// ordered_json keeps members in the order of insertion, so the tables fix the order of the text.
json buildAppsDocument(const std::string& baseUrl)
{
    json categories = json::array();
    json sets = json::object();
    for (const CategorySeed& category : categorySeeds) {
        categories.push_back({ { "id", category.id }, { "name", category.name }, { "isActive", category.active } });
        // Created before any app is seen, so a category without apps still gets an empty list
        // rather than no member.
        sets[category.id] = json::array();
    }
    json all = json::array();
    json apps = json::object();
    for (const AppSeed& seed : appSeeds()) {
        const std::string key = std::string("app_") + seed.key;
        all.push_back(key);
        for (const char* category : seed.categories)
            sets[category].push_back(key);
        // For "sport" the pictures are named "brak-sport.png", a key that no tile has.
        const std::string picture = seed.pictures ? seed.key : std::string("brak-") + seed.key;
        json app = {
            { "Id", seed.id },
            { "Name", seed.name },
            { "isActive", seed.offered },
            { "GridImg_url", baseUrl + gridTileFolder + picture + ".png" },
            { "ListImg_url", baseUrl + listTileFolder + picture + ".png" },
        };
        if (seed.pictureIds) {
            app["GridImgId"] = std::string(seed.key) + "-g1";
            app["ListImgId"] = std::string(seed.key) + "-l1";
        }
        apps[key] = std::move(app);
    }
    // Holds every app, including those not offered, and is added last so that it follows the real
    // categories.
    sets["all"] = std::move(all);
    return { { "categories_list", categories }, { "categories_sets", sets }, { "apps", apps } };
}

json date(int month, int day) { return { { "month", month }, { "day", day } }; }

json action(bool active, const std::string& target) { return { { "isActive", active }, { "target", target } }; }

json buildPromoDocument(const std::string& baseUrl, const PromoSettings& settings, const std::string& zapTarget)
{
    if (!settings.enabled)
        return { { "promo_list", json::array() } };
    // The first key has no record and the second is inactive: the app must pass over both.
    json document = { { "promo_list", { "promo_zima", "promo_lato", "promo_start" } } };
    // The window covers the whole year, so only isActive keeps this promo from being shown.
    document["promo_lato"] = {
        { "id", "promo_lato" },
        { "isActive", false },
        { "startDate", date(1, 1) },
        { "endDate", date(12, 31) },
        { "showOnce", false },
        { "showEvery", 0 },
        { "imageUrl", baseUrl + promoPictureFolder + "promo_lato.png" },
        { "action", { { "url", action(false, "") }, { "zap", action(false, "") }, { "app", action(false, "") } } },
    };
    // All three actions are present with their targets whatever the settings say; at most one is
    // active. PromoAction::none leaves all three inactive.
    document["promo_start"] = {
        { "id", "promo_start" },
        { "isActive", true },
        { "startDate", date(settings.startMonth, settings.startDay) },
        { "endDate", date(settings.endMonth, settings.endDay) },
        { "showOnce", settings.showOnce },
        { "showEvery", settings.showEvery },
        { "imageUrl", baseUrl + promoPictureFolder + "promo_start.png" },
        { "action",
            { { "url", action(settings.action == PromoAction::url, baseUrl + promoLandingPath) },
                { "zap", action(settings.action == PromoAction::zap, zapTarget) },
                { "app", action(settings.action == PromoAction::app, "pl.kalvo.kino") } } },
    };
    return document;
}

} // namespace

bool parsePromoWindow(const std::string& text, PromoSettings& settings)
{
    int startMonth = 0, startDay = 0, endMonth = 0, endDay = 0;
    char tail = 0;
    // The extra %c catches text after the window: "12-20:01-06" converts four values and passes,
    // "12-20:01-06x" converts five and is refused, as is anything too short.
    if (std::sscanf(text.c_str(), "%d-%d:%d-%d%c", &startMonth, &startDay, &endMonth, &endDay, &tail) != 4)
        return false;
    // Each date is checked alone and the two are not compared, so a window that runs over New Year
    // is accepted.
    const auto valid = [](int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; };
    if (!valid(startMonth, startDay) || !valid(endMonth, endDay))
        return false;
    // Written only after every check has passed; malformed text leaves the settings untouched.
    settings.startMonth = startMonth;
    settings.startDay = startDay;
    settings.endMonth = endMonth;
    settings.endDay = endDay;
    return true;
}

OperatorData::OperatorData(const std::string& baseUrl, const PromoSettings& promo, const std::string& zapTarget)
{
    m_appsDocument = buildAppsDocument(baseUrl).dump(2);
    m_promoDocument = buildPromoDocument(baseUrl, promo, zapTarget).dump(2);
    // Every app gets a tile, even one the box does not report, because the document gives picture
    // addresses for it too.
    for (const AppSeed& seed : appSeeds()) {
        if (seed.onBox)
            m_boxAppIds.push_back(seed.id);
        m_tiles.push_back({ seed.key, seed.id, seed.name, seed.pictures });
    }
    // Boxes also report system apps that no document lists.
    m_boxAppIds.push_back("pl.kalvo.ustawienia");
}

// A linear search over a short list. Returns null both for an unknown key and for an app whose
// pictures are meant to be missing. The pointer leads into m_tiles and must not outlive this
// object.
const AppTile* OperatorData::tile(const std::string& key) const
{
    for (const AppTile& tile : m_tiles) {
        if (tile.key == key && tile.pictures)
            return &tile;
    }
    return nullptr;
}

} // namespace boxsim
