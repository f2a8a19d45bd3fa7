/*
 * Assembles the emulator from its configuration, runs it and answers the control requests that
 * change it. start() brings up the log, the guide, the content server, the boxes and the search
 * answers in that order, because later parts take addresses or references from earlier ones. The
 * listeners call back into the boxes, the content server and control(), which picks a handler by
 * path. The handlers find boxes by the names of their listeners, change faults on the listener and
 * state on the box, and answer with JSON.
 */
#include "box-sim/Simulator.h"

#include <nlohmann/json.hpp>

namespace boxsim {

namespace {

using json = nlohmann::ordered_json;

// Indented by two spaces and ended with a line break for reading in a terminal; the replace
// handler keeps dump() from throwing on bad UTF-8 echoed from a request.
Reply controlAnswer(const json& body, int status = 200)
{
    return Reply::json(body.dump(2, ' ', false, json::error_handler_t::replace) + "\n", status);
}

Reply controlError(int status, const std::string& message) { return controlAnswer({ { "error", message } }, status); }

constexpr const char* controlHelp = "kalvo-box-sim control interface\n"
                                    "  /_sim/fault?box=ADDR&fault=FAULTS   set faults (box=content, box=all; fault=none clears)\n"
                                    "  /_sim/state[?box=ADDR]              state of the boxes as JSON\n"
                                    "  /_sim/set?box=ADDR&standby=1&volume=40&muted=0\n"
                                    "  /_sim/reset[?box=ADDR]              back to the start state and faults\n";

} // namespace

std::optional<BoxConfig> parseBoxSpec(const std::string& text, const BoxSettings& defaults, std::string& error,
    bool stateAllowed)
{
    const std::vector<std::string> parts = splitText(text, ',');
    if (parts.empty()) {
        error = "empty box address";
        return std::nullopt;
    }
    BoxConfig config;
    config.settings = defaults;
    const auto address = parseEndpoint(parts[0]);
    if (!address) {
        error = "\"" + parts[0] + "\" is not an address of the form 127.0.0.2:80";
        return std::nullopt;
    }
    config.address = *address;
    for (size_t i = 1; i < parts.size(); ++i) {
        // An item without "=" becomes a key with an empty value, so a bare "standby" matches
        // neither 0 nor 1 and is rejected below.
        const auto equals = parts[i].find('=');
        const std::string key = parts[i].substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : parts[i].substr(equals + 1);
        if (key != "fault" && !stateAllowed) {
            error = "only fault= may follow the address, not \"" + parts[i] + "\"";
            return std::nullopt;
        }
        if (key == "fault") {
            const auto faults = FaultSet::parse(value, error);
            if (!faults)
                return std::nullopt;
            // Faults given in several items add up.
            config.faults.http.insert(config.faults.http.end(), faults->http.begin(), faults->http.end());
            // 1 is taken as "not set by this item", so that a later fault= item does not undo a
            // count given earlier: 3 followed by 1 stays 3, while 3 followed by 0 becomes 0.
            if (faults->searchAnswers != 1)
                config.faults.searchAnswers = faults->searchAnswers;
            config.faults.titleCaseLocation = config.faults.titleCaseLocation || faults->titleCaseLocation;
        } else if (key == "standby" && (value == "0" || value == "1")) {
            config.settings.standby = value == "1";
        } else if (key == "muted" && (value == "0" || value == "1")) {
            config.settings.muted = value == "1";
        } else if (const auto volume = parseInteger(value); key == "volume" && volume && *volume >= 0 && *volume <= 100) {
            // The condition has limited the value to 0..100, so the cast to int loses nothing.
            config.settings.volume = static_cast<int>(*volume);
        } else {
            error = "unknown or invalid box setting \"" + parts[i] + "\"";
            return std::nullopt;
        }
    }
    return config;
}

Simulator::Simulator(SimulatorConfig config)
    : m_config(std::move(config)) {}

// Stops the threads before any member goes. The members are then destroyed in reverse order of
// declaration: search answers, boxes and listeners before the guide, operator data and log that
// they refer to.
Simulator::~Simulator() { stop(); }

// When a step fails, the parts already started keep running until stop() or the destructor.
bool Simulator::start(std::string& error)
{
    if (!m_config.logPath.empty() && !m_log.open(m_config.logPath)) {
        error = "cannot write the log " + m_config.logPath;
        return false;
    }
    m_guide = std::make_unique<Guide>(m_config.guide);

    // Stands in for the content address when no content server is configured; the reserved
    // .invalid domain never resolves.
    std::string baseUrl = "http://content.invalid";
    if (m_config.content) {
        // Refusing connections would also shut out the control requests that could lift the fault;
        // controlFault() makes the same check.
        if (m_config.contentFaults.refusesConnections()) {
            error = "the content server carries the control interface and cannot refuse connections";
            return false;
        }
        // The listener has to start before the content server is built, since the base URL needs
        // the name it reports once bound. Requests that arrive in between find a null pointer and
        // get status 503.
        m_contentListener = std::make_unique<Listener>(
            *m_config.content, m_config.contentFaults,
            [this](const Request& request) {
                ContentServer* server = m_contentReady.load();
                return server ? server->handle(request) : Reply { 503, "Starting", "text/plain" };
            },
            m_log, m_config.listener);
        m_contentListener->setControl("/_sim", [this](const Request& request) { return control(request); });
        if (!m_contentListener->start(error))
            return false;
        baseUrl = "http://" + m_contentListener->name();
    }

    const Channel* promoChannel = m_guide->channel("Film+1");
    // The guide may lack that channel; the promo then leads to the first one, so the guide needs
    // at least one channel.
    if (!promoChannel)
        promoChannel = &m_guide->channels().front();
    m_operator = std::make_unique<OperatorData>(baseUrl, m_config.promo, std::to_string(promoChannel->zap));
    if (m_config.boxApps)
        m_operator->setBoxAppIds(*m_config.boxApps);
    m_contentServer = std::make_unique<ContentServer>(baseUrl, *m_guide, *m_operator, m_config.assets);
    // Stored only once the server is fully built: from here on the listener's threads pass
    // requests to it instead of answering 503.
    m_contentReady = m_contentServer.get();

    // The handlers below capture a reference to their slot. Without the reservation a growing
    // vector would move the slots and leave those references dangling.
    m_boxes.reserve(m_config.boxes.size());
    for (const BoxConfig& config : m_config.boxes) {
        BoxSlot& slot = m_boxes.emplace_back();
        slot.config = config;
        slot.listener = std::make_unique<Listener>(
            config.address, config.faults, [&slot](const Request& request) { return slot.box->handle(request); },
            m_log, m_config.listener);
        // Created before its listener starts, because the handler dereferences slot.box without a
        // check.
        slot.box = std::make_unique<Box>(config.address.text(), config.settings, *m_guide, *m_operator);
        if (!slot.listener->start(error))
            return false;
        slot.box->setAddress(slot.listener->name()); // the real port, when 0 was asked for
    }

    if (m_config.ssdp) {
        m_ssdp = std::make_unique<SsdpResponder>(m_config.ssdpSettings, m_log);
        for (BoxSlot& slot : m_boxes) {
            // The responder asks the listener for its faults on each search, so a change through
            // the control interface counts from the next search. The pointer stays valid because
            // the listener is owned through a unique_ptr.
            Listener* listener = slot.listener.get();
            m_ssdp->addBox(listener->address(), [listener] { return listener->faults(); });
        }
        if (!m_ssdp->start(error))
            return false;
    }
    return true;
}

void Simulator::stop()
{
    // The search thread goes first, since it calls into the box listeners. The null checks let
    // this run after a start() that failed halfway.
    if (m_ssdp)
        m_ssdp->stop();
    for (BoxSlot& slot : m_boxes) {
        if (slot.listener)
            slot.listener->stop();
    }
    if (m_contentListener)
        m_contentListener->stop();
}

std::vector<std::string> Simulator::listening() const
{
    std::vector<std::string> lines;
    for (const BoxSlot& slot : m_boxes)
        lines.push_back("box " + slot.listener->name());
    if (m_contentListener)
        lines.push_back("content " + m_contentListener->name());
    if (m_ssdp)
        lines.push_back("ssdp " + m_config.ssdpSettings.group + ":" + std::to_string(m_config.ssdpSettings.port));
    return lines;
}

Reply Simulator::control(const Request& request)
{
    if (request.path == "/_sim/fault")
        return controlFault(request);
    if (request.path == "/_sim/state")
        return controlState(request);
    if (request.path == "/_sim/set")
        return controlSet(request);
    if (request.path == "/_sim/reset")
        return controlReset(request);
    // The bare prefix gives the help with status 200; an unknown command gives the same text with
    // 404.
    return { request.path == "/_sim" || request.path == "/_sim/" ? 200 : 404, controlHelp, "text/plain; charset=utf-8" };
}

// Matches the box parameter against the listener names, port included. An empty result always
// comes with a reason in error, so callers test the vector alone.
std::vector<Simulator::BoxSlot*> Simulator::selectBoxes(const Request& request, bool allWhenAbsent, std::string& error)
{
    std::vector<BoxSlot*> selected;
    const auto name = request.param("box");
    if (!name && !allWhenAbsent) {
        error = "name the box: box=ADDRESS";
        return selected;
    }
    for (BoxSlot& slot : m_boxes) {
        if (!name || *name == "all" || *name == slot.listener->name())
            selected.push_back(&slot);
    }
    if (selected.empty())
        error = "no box " + name.value_or("");
    return selected;
}

Reply Simulator::controlFault(const Request& request)
{
    const auto name = request.param("box");
    const auto text = request.param("fault");
    std::optional<FaultSet> faults;
    std::string error;
    // Parsed before anything is changed, so a malformed fault text leaves every listener as it
    // was. Without fault= the optional stays empty and the request only reads.
    if (text && !(faults = FaultSet::parse(*text, error)))
        return controlError(400, error);

    if (name == "content") {
        if (!m_contentListener)
            return controlError(404, "no content server");
        if (faults) {
            if (faults->refusesConnections()) {
                return controlError(400, "the content server carries the control interface and cannot refuse connections");
            }
            if (!m_contentListener->setFaults(*faults, error))
                return controlError(400, error);
        }
        return controlAnswer({ { "box", "content" }, { "fault", m_contentListener->faults().text() } });
    }
    const std::vector<BoxSlot*> boxes = selectBoxes(request, false, error);
    if (boxes.empty())
        return controlError(404, error);
    json answer = json::array();
    for (BoxSlot* slot : boxes) {
        if (faults && !slot->listener->setFaults(*faults, error))
            return controlError(400, error);
        answer.push_back({ { "box", slot->listener->name() }, { "fault", slot->listener->faults().text() } });
    }
    // One box is answered as a plain object, several as an array; box=all with a single box
    // configured therefore gives an object too.
    return controlAnswer(boxes.size() == 1 ? answer[0] : answer);
}

Reply Simulator::controlState(const Request& request)
{
    std::string error;
    const std::vector<BoxSlot*> boxes = selectBoxes(request, true, error);
    // An emulator without boxes is no error here: the answer has an empty list and, if there is
    // one, the content server.
    if (boxes.empty() && !m_boxes.empty())
        return controlError(404, error);
    json list = json::array();
    for (BoxSlot* slot : boxes) {
        json state = slot->box->describe();
        state["fault"] = slot->listener->faults().text();
        list.push_back(std::move(state));
    }
    json answer = { { "boxes", list } };
    if (m_contentListener) {
        answer["content"] = { { "address", m_contentListener->name() }, { "fault", m_contentListener->faults().text() } };
    }
    return controlAnswer(answer);
}

Reply Simulator::controlSet(const Request& request)
{
    std::string error;
    const std::vector<BoxSlot*> boxes = selectBoxes(request, false, error);
    if (boxes.empty())
        return controlError(404, error);
    // Stops at the first box that refuses the values; boxes before it in the list keep their new
    // state.
    for (BoxSlot* slot : boxes) {
        if (!slot->box->setState(request.query, error))
            return controlError(400, error);
    }
    // The same request selects the same boxes again, so the answer shows the state after the
    // change.
    return controlState(request);
}

Reply Simulator::controlReset(const Request& request)
{
    std::string error;
    const std::vector<BoxSlot*> boxes = selectBoxes(request, true, error);
    if (boxes.empty())
        return controlError(404, error);
    for (BoxSlot* slot : boxes) {
        slot->box->reset();
        // Goes back to the faults the box was configured with, which need not be none. The content
        // server's faults are left alone.
        if (!slot->listener->setFaults(slot->config.faults, error))
            return controlError(400, error);
    }
    return controlState(request);
}

} // namespace boxsim
