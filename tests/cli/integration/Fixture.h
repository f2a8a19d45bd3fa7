#pragma once

// The fixture of the tests of kalvo-cli and tv_grab_kalvo against kalvo-box-sim, inside a
// private network namespace (scripts/netns-run): boxes on 127.0.0.2 and 127.0.0.3 port 80, the
// content server on 127.0.0.1:8080, and the search multicast on loopback only.

#include "Programs.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace clitest {

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "not in a private network namespace (run under scripts/netns-run)";
        // The box and the tool read local days the same way.
        setenv("TZ", "Europe/Warsaw", 1);
    }

    // An emulator with the given boxes ("127.0.0.2:80,fault=...") and the content server. Its
    // boxes answer a search within half a second, or at their own pace with `mxScale` 1.
    static std::unique_ptr<testsupport::BoxSimProcess> emulate(std::vector<std::string> boxes, std::vector<std::string> extra = {}, const char* mxScale = "0.05")
    {
        auto emulator = std::make_unique<testsupport::BoxSimProcess>(testsupport::emulatorArguments(std::move(boxes), { "--content", "127.0.0.1:8080", "--mx-scale", mxScale }, std::move(extra)));
        EXPECT_TRUE(emulator->ready()) << emulator->startupOutput();
        return emulator;
    }

    std::vector<std::string> keysSent(const testsupport::BoxSimProcess& emulator) const
    {
        std::vector<std::string> keys;
        for (const nlohmann::json& request : emulator.requests("/RemoteControl/KeyHandling/sendKey"))
            keys.push_back(request["query"].value("key", ""));
        return keys;
    }

    TemporaryFolder documents;
};

// tv_validate_file on a file, reading the XMLTV DTD from the local copy of xmltv-util rather
// than fetching it.
inline Finished validate(const std::filesystem::path& file)
{
    return runProgram({ "tv_validate_file", file.string() }, { .environment = { "XMLTV_SUPPLEMENT=/usr/share/xmltv" } });
}

}
