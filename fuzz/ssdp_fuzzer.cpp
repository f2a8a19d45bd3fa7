// Feeds one arbitrary datagram to the box search: to the answer reader directly, and as the
// answer to a running search of the Box link, which saves what it takes as a box. Whatever
// the bytes: no crash, no sanitizer report, and what is taken is a host a box can have.

#include "app/libs/api/address.h"
#include "app/libs/api/api.h"
#include "app/libs/api/client.h"
#include "engine/testing/TestEngine.h"
#include "tests/support/BoxLinkParts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool keepFilesInMemory()
{
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    return true;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkHost(const std::string& host)
{
    check(!host.empty() && host.size() <= 253 && host != kalvo::noBoxAddress && host != "0.0.0.0");
    check(host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") == std::string::npos);
    // A number is only ever the host it shows.
    check(!kalvo::address::isNumeric(host) || kalvo::address::isCanonicalQuad(host));
}

struct Harness {
    bool inMemory = keepFilesInMemory();

    Harness()
    {
        t.engine().console().keepLines = false;
        parts = std::make_unique<testsupport::BoxLinkParts>(t.engine());
        api = std::make_unique<kalvo::Api>(parts->services());
    }

    void run(std::string_view datagram)
    {
        parts->saveData.stbList.clear();
        t.udp().sent.clear(); // the searches sent, which the scripted network keeps
        api->scanForBox([](const kalvo::ScanReport&) {});
        // The same answer twice, and once from another sender: one box.
        for (int i = 0; i < 2; ++i)
            t.udp().deliver({ std::string(datagram), "10.0.0.9", 1900 });
        t.udp().deliver({ std::string(datagram), "10.0.0.10", 40000 });
        t.advance(400);
        api->cancelScan();
        check(parts->saveData.stbList.size() <= 1);
        for (const auto& entry : parts->saveData.stbList)
            checkHost(entry.ip);
    }

    engine::TestEngine t;
    std::unique_ptr<testsupport::BoxLinkParts> parts;
    std::unique_ptr<kalvo::Api> api;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    if (auto answer = kalvo::Client::parseAnswer(datagram)) {
        checkHost(answer->host);
        check(datagram.find(answer->host) != std::string_view::npos);
    }
    static Harness harness;
    harness.run(datagram);
    return 0;
}
