// The list of known boxes, the address probe and the search for boxes.

#include "app/libs/api/api.h"

#include "app/libs/api/replies.h"

namespace kalvo {

namespace {

// The last entry with this address: the lists are searched from the end.
std::vector<BoxEntry>::iterator findLast(std::vector<BoxEntry>& list, const std::string& address)
{
    // The step back comes before the first read, since end() cannot be read; an empty list falls
    // through to end(). With the addresses A, B, A the entry at index 2 is found.
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (it->ip == address)
            return it;
    }
    return list.end();
}

}

// Adds the address only when it is not yet listed, with the address itself as its first name. The
// result tells whether the list changed; scanForBox reports it as `newIp`.
bool Api::saveStbIp(const std::string& address)
{
    auto& list = m_services.saveData.stbList;
    if (findLast(list, address) != list.end())
        return false;
    list.push_back(BoxEntry { .ip = address, .name = address });
    save();
    return true;
}

bool Api::changeIpName(const std::string& address, const std::string& name)
{
    auto& list = m_services.saveData.stbList;
    auto entry = findLast(list, address);
    if (entry == list.end())
        return false;
    entry->name = name;
    save();
    return true;
}

// Removes only the last entry with this address. When it was the active one, the active address is
// reset too, before save(), so that one save follows both changes.
bool Api::deleteIp(const std::string& address)
{
    auto& list = m_services.saveData.stbList;
    auto entry = findLast(list, address);
    if (entry == list.end())
        return false;
    list.erase(entry);
    if (m_services.saveData.stbActive == address)
        m_services.saveData.stbActive = noBoxAddress;
    save();
    return true;
}

// The pointer leads into the list itself, so it holds only until an entry is added or removed;
// null when the address is not listed.
BoxEntry* Api::returnIpInfo(const std::string& address)
{
    auto& list = m_services.saveData.stbList;
    auto entry = findLast(list, address);
    return entry == list.end() ? nullptr : &*entry;
}

// Without WiFi or an address the callback runs with false before this call returns; otherwise it
// runs from the reply. A probe still registered for the same address is cancelled and makes way
// for the new one.
CallbackHandle Api::isBoxInRange(std::function<void(bool inRange)> callback, std::optional<std::string> address)
{
    CallbackHandle handle;
    callback = guarded(std::move(callback), handle);
    if (!isOnWifi() || !address) {
        if (callback)
            callback(false);
        return handle;
    }
    if (auto it = m_registry.find(*address); it != m_registry.end()) {
        m_sent.erase(it->second.id());
        it->second.cancel();
        m_registry.erase(it);
    }
    // The probe goes to the probed address, not to the current box.
    auto request = requestTo(boxUrl(*address, "/Main/State/get"));
    request.timeoutMs = probeTimeoutMs;
    request.maxBodyBytes = replies::maxStateBytes;
    // The reply handler needs the request's id, which is known only once send() has returned; the
    // shared cell is filled then and read when the reply comes.
    auto id = std::make_shared<engine::RequestId>(0);
    *id = send(std::move(request), [this, id, key = *address, callback = std::move(callback)](const engine::HttpReply& reply) {
        // A newer probe may have taken this address's entry by now; comparing ids leaves that one
        // alone.
        if (auto it = m_registry.find(key); it != m_registry.end() && it->second.id() == *id)
            m_registry.erase(it);
        const bool inRange = !reply.isError && !reply.bodyTooLarge && replies::probeAnswers(reply.body);
        if (callback)
            callback(inRange);
    });
    registerRequest(*address, *id);
    return handle;
}

CallbackHandle Api::isLastActiveBoxInRange(std::function<void(const ActiveBoxProbe&)> callback)
{
    return isBoxInRange(
        [this, callback = std::move(callback)](bool inRange) {
            if (callback)
                callback(ActiveBoxProbe { inRange, m_services.saveData.stbActive });
        },
        m_services.saveData.stbActive);
}

CallbackHandle Api::scanForBox(std::function<void(const ScanReport&)> callback)
{
    CallbackHandle handle;
    callback = guarded(std::move(callback), handle);
    m_client.findBoxes({ .callback =
                             [this, callback = std::move(callback)](const ScanReport& report) {
                                 if (report.scanFinished) {
                                     if (callback)
                                         callback(report);
                                     return;
                                 }
                                 // A found address is stored even when there is no callback;
                                 // `newIp` is false for one that was already listed.
                                 const bool added = saveStbIp(report.ip);
                                 if (callback)
                                     callback(ScanReport { .ip = report.ip, .newIp = added });
                             },
        .time = scanTimeMs });
    return handle;
}

void Api::cancelScan()
{
    m_client.cancelFindBoxes();
    cancelRegistered();
}

}
