/*
 * Sends one multicast search request, then reads the answers from a repeating timer, at most one
 * datagram per firing, so that nothing here blocks. findBoxes resets the state of the search,
 * opens the socket and starts the timer; poll passes a datagram through parseAnswer, reports an
 * accepted answer and, at the last firing, delivers the end report. The callback may cancel or
 * restart the search from inside poll, which notices this by the generation counter and the
 * running flag.
 */
#include "app/libs/api/client.h"

#include "app/libs/api/address.h"

#include <cmath>

namespace kalvo {

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHostChar(char c) { return isAlnum(c) || c == '.' || c == '-'; }

// A host the box protocol can be sent to: a dotted IPv4 address written as it is meant
// (address::isCanonicalQuad) other than the unspecified 0.0.0.0, or a host name of labels of 1
// to 63 letters, digits and inner "-", at most 253 characters in all, that no resolver reads
// as a number. "127.000.000.010", "0x7f.0.0.1", "127.1" or "0" would reach another host than
// the one they show (octal, hexadecimal, fewer parts), and are refused.
bool isBoxHost(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    // A host that reads as a number must pass the quad test alone: "127.1" would get through the
    // label test below, since "127" and "1" are both valid labels.
    if (address::isNumeric(host))
        return address::isCanonicalQuad(host) && host != "0.0.0.0";
    // The bound is <= so that a trailing dot counts: for "box." the second round starts at 4, the
    // size, finds an empty label and refuses the host.
    for (size_t at = 0; at <= host.size();) {
        const size_t end = std::min(host.find('.', at), host.size());
        const std::string_view label = host.substr(at, end - at);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        at = end + 1;
    }
    return true;
}

// The LOCATION address that starts at `at` (just after "LOCATION:"), or nothing.
std::optional<SsdpAnswer> locationAt(std::string_view text, size_t at)
{
    if (at < text.size() && text[at] == ' ')
        ++at;
    constexpr std::string_view scheme = "http://";
    if (text.substr(at, scheme.size()) != scheme)
        return std::nullopt;
    size_t i = at + scheme.size();
    const size_t hostStart = i;
    while (i < text.size() && isHostChar(text[i]))
        ++i;
    const size_t hostEnd = i;
    if (!isBoxHost(text.substr(hostStart, hostEnd - hostStart)))
        return std::nullopt;
    if (i < text.size() && text[i] == ':')
        ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '/')
        return std::nullopt;
    // The path takes letters, digits and "/" only, so the extension starts at its first dot and
    // any other character there refuses the address.
    while (i < text.size() && (isAlnum(text[i]) || text[i] == '/'))
        ++i;
    if (i >= text.size() || text[i] != '.')
        return std::nullopt;
    ++i;
    const size_t extensionStart = i;
    while (i < text.size() && isAlnum(text[i]))
        ++i;
    if (i == extensionStart)
        return std::nullopt;

    std::string rest(text.substr(hostEnd, i - hostEnd));
    if (!rest.empty() && rest.front() == ':')
        rest.erase(0, 1);
    constexpr std::string_view document = "/description.xml";
    for (size_t found; (found = rest.find(document)) != std::string::npos;)
        rest.erase(found, document.size());
    return SsdpAnswer { std::string(text.substr(hostStart, hostEnd - hostStart)), std::move(rest) };
}

}

Client::Client(engine::UdpNetwork& udp, engine::Scheduler& scheduler, engine::Console* console)
    : m_udp(udp)
    , m_scheduler(scheduler)
    , m_console(console)
{
}

Client::~Client() { stop(); }

std::optional<SsdpAnswer> Client::parseAnswer(std::string_view datagram)
{
    constexpr std::string_view tag = "LOCATION:";
    for (size_t at = datagram.find(tag); at != std::string_view::npos; at = datagram.find(tag, at + 1)) {
        // A refused address does not end the scan, so a later LOCATION in the same datagram can
        // still give the answer.
        if (auto answer = locationAt(datagram, at + tag.size()))
            return answer;
    }
    return std::nullopt;
}

void Client::findBoxes(Search search)
{
    stop();
    // A poll whose callback called this function is still on the stack; the new number tells it
    // that its search is over.
    ++m_generation;
    m_callback = std::move(search.callback);
    m_found = false;
    m_answers = 0;
    m_hosts.clear();
    m_dropped = 0;
    // 12000 ms gives 120 polls, and 20 ms rounds to 0 and is raised to 1, as the end report needs
    // a last firing.
    m_polls = std::max(1, static_cast<int>(std::lround(search.time / pollPeriodMs)));
    m_socket = m_udp.open();
    if (m_socket)
        m_socket->sendTo(searchAddress, searchPort, searchRequest);
    m_running = true;
    // Started even without a socket, because only poll delivers the end report.
    m_timer = m_scheduler.every(pollPeriodMs, m_polls, [this](int firing) { poll(firing); });
}

void Client::cancelFindBoxes() { stop(); }

void Client::stop()
{
    // The callback and the counts are left as they are: findBoxes overwrites them, and poll clears
    // them itself before the end report.
    m_running = false;
    m_timer.cancel();
    if (m_socket)
        m_socket->close();
    m_socket.reset();
}

void Client::poll(int firing)
{
    const uint64_t generation = m_generation;
    if (m_socket) {
        if (auto datagram = m_socket->receive()) {
            auto answer = parseAnswer(datagram->data);
            // The limit holds back new hosts only; one of the 64 already known may answer again
            // and is reported and counted again.
            if (answer && !m_hosts.contains(answer->host) && m_hosts.size() >= maxBoxesPerSearch) {
                if (m_dropped++ == 0 && m_console)
                    m_console->write("Box search: more than " + std::to_string(maxBoxesPerSearch) + " boxes answered; the answers of further ones are ignored");
                answer.reset();
            }
            if (answer) {
                m_hosts.insert(answer->host);
                m_found = true;
                ++m_answers;
                if (m_callback)
                    m_callback(ScanReport { .ip = answer->host, .port = answer->port });
                // The report may have cancelled this search or started another.
                if (generation != m_generation || !m_running)
                    return;
            }
        }
    }
    if (firing < m_polls)
        return;
    const ScanReport end { .scanFinished = true, .boxFound = m_found, .counter = m_answers };
    // Everything is moved out, cleared and stopped before the call, so that a callback which
    // starts a new search does not have it wiped out afterwards.
    auto callback = std::move(m_callback);
    m_callback = nullptr;
    m_found = false;
    m_answers = 0;
    m_hosts.clear();
    stop();
    if (callback)
        callback(end);
}

}
