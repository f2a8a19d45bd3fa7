// What the whole Box link shares: the current box address, the request header, the registry of
// requests in flight, the Wi-Fi check and the requests' own bookkeeping.

#include "app/libs/api/api.h"

#include "app/libs/api/address.h"
#include "app/libs/api/fileNames.h"

#include <algorithm>
#include <cctype>

namespace kalvo {

Api::Api(BoxLinkServices services)
    : m_services(std::move(services))
    , m_helper(m_services.clock)
    , m_client(m_services.udp, m_services.scheduler, m_services.console)
    , m_queue(m_services.http)
    , m_address(m_services.activeBox)
    , m_random(std::random_device {}())
{
}

Api::~Api()
{
    for (auto& timer : m_zapTimers)
        timer.cancel();
    m_keyOvertake.cancel();
    m_dayProbe.cancel();
    cancelRegistered();
    for (engine::RequestId id : m_sent)
        m_services.http.cancel(id);
}

namespace {

// A host name or dotted address with at most a port: what a box address is meant to be.
bool isPlainHost(std::string_view address)
{
    const size_t colon = address.find(':');
    const std::string_view host = address.substr(0, colon);
    if (host.empty() || !std::ranges::all_of(host, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }))
        return false;
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = address.substr(colon + 1);
    return !port.empty() && port.size() <= 5 && std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
}

}

std::string Api::boxUrl(std::string_view address, std::string_view path)
{
    // The address is typed by the user or named by whatever answered the search. Anything but
    // a plain host travels percent-encoded, so that no "/", "@", "?" or "#" in it can turn the
    // request towards another host or path: such an address simply names no host and fails.
    // A host goes to the host it shows. One that shows none (the no-box value, an empty
    // address) or would be read as another (octal, hexadecimal) gets an address with an empty
    // host, which the HTTP client refuses before any lookup: it fails as an unreachable box does.
    const std::string noHost = "http://:0" + std::string(path);
    if (address.empty())
        return noHost;
    if (!isPlainHost(address))
        return "http://" + engine::percentEncode(address) + std::string(path);
    const std::optional<std::string> sent = address::addressToSend(address);
    return sent ? "http://" + *sent + std::string(path) : noHost;
}

engine::HttpRequest Api::boxRequest(engine::HttpMethod method, std::string_view path, std::initializer_list<QueryParam> query) const
{
    std::string url = boxUrl(m_address, path);
    char separator = '?';
    for (const QueryParam& param : query) {
        url += separator;
        url += param.name;
        url += '=';
        url += param.value;
        separator = '&';
    }
    return engine::HttpRequest { .method = method, .url = std::move(url), .headers = { { "Content-Type", contentType } } };
}

engine::HttpRequest Api::requestTo(std::string address) const
{
    return engine::HttpRequest { .method = engine::HttpMethod::get, .url = std::move(address), .headers = { { "Content-Type", contentType } } };
}

engine::HttpRequest Api::contentRequest(std::string address) const
{
    engine::HttpRequest request = requestTo(std::move(address));
    request.followRedirects = true;
    return request;
}

engine::RequestId Api::send(engine::HttpRequest request, std::function<void(const engine::HttpReply&)> onDone)
{
    // The id is known only once send() returns; replies never come from inside send().
    auto id = std::make_shared<engine::RequestId>(0);
    *id = m_services.http.send(std::move(request), [this, id, onDone = std::move(onDone)](const engine::HttpReply& reply) {
        m_sent.erase(*id);
        if (onDone)
            onDone(reply);
    });
    m_sent.insert(*id);
    return *id;
}

engine::PendingRequest Api::sendCommand(engine::HttpRequest request, CommandCallback callback, Value extra, NoReply noReply)
{
    auto inFlight = std::make_shared<bool>(true);
    const engine::RequestId id = send(std::move(request), [this, inFlight, callback = std::move(callback), extra = std::move(extra), noReply](const engine::HttpReply& reply) {
        *inFlight = false;
        if (reply.isError) {
            isOnWifi();
            if (noReply == NoReply::silent)
                return;
        }
        if (callback)
            callback(reply, extra);
    });
    return engine::PendingRequest(m_services.http, id, inFlight);
}

void Api::registerRequest(const std::string& key, engine::RequestId id)
{
    // A newer entry under the same key takes the place of the older one, which is forgotten,
    // not cancelled (probes cancel their predecessor themselves).
    m_registry.insert_or_assign(key, engine::PendingRequest(m_services.http, id));
}

void Api::cancelRegistered()
{
    auto registry = std::move(m_registry);
    m_registry.clear();
    for (auto& [key, request] : registry) {
        m_sent.erase(request.id());
        request.cancel();
    }
}

bool Api::isOnWifi()
{
    const engine::NetworkState state = m_services.network.current();
    const bool noConnection = !state.connected && !m_wifiLatch;
    const bool onMobileData = state.connected && state.mobile && !m_wifiAlertShown;
    if (!noConnection && !onMobileData)
        return true;

    m_wifiLatch = true;
    m_wifiAlertShown = true;
    setStbId();
    engine::Weak<Api> self(this);
    const auto& strings = m_services.strings;
    if (m_services.showAlert) {
        m_services.showAlert(std::string(strings["appName"]), std::string(strings["alert_not_on_wifi"]), { std::string(strings["ok"]) }, [self](int) {
            if (Api* api = self.get())
                api->m_wifiAlertShown = false;
        });
    }
    // Each alert clears the latch 500 ms after it was raised, whatever came since.
    m_services.scheduler.after(wifiLatchMs, [self] {
        if (Api* api = self.get())
            api->m_wifiLatch = false;
    });
    return false;
}

void Api::setStbId(std::optional<std::string> address)
{
    if (!address || *address != m_services.saveData.stbActive)
        m_helper.stbChanged(true);
    m_address = address.value_or(noBoxAddress);
    m_services.saveData.stbActive = m_address;
    save();
}

void Api::save()
{
    if (m_services.save)
        m_services.save();
}

std::string Api::channelLogoAddress(std::string_view channelId) const
{
    return "http://" + m_services.contentServer + "/xmltv/logo/black/" + engine::percentEncode(channelId) + ".png";
}

std::string Api::appsDocumentAddress(std::string_view contentServer, bool production)
{
    return "http://" + std::string(contentServer) + (production ? "/xmltv/lib/pilot/kalvoPadAppsSettings.json" : "/xmltv/lib/pilot/kalvoPadAppsSettings_v2.json");
}

std::string Api::channelLogoFile(std::string_view channelId) { return safeFileName(channelId) + ".png"; }

}
