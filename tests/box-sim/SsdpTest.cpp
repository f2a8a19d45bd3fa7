// Search answers, run inside a private network namespace (scripts/netns-run): boxes on their own
// loopback addresses answer the app's M-SEARCH by unicast, from their own address.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "HttpHelpers.h"
#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"

namespace boxsim::testing {
namespace {

using nlohmann::json;
using testsupport::BoxSimProcess;

// The log test compares the logged body with this text byte for byte and also checks its ST and MX
// values, so a change here has to be carried over there. The empty line at the end closes the
// header block.
const std::string appSearch =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "ST: urn:kalvo:RemoteControlServer:1\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 10\r\n"
    "\r\n";

// Multicast is sent only where nothing but loopback exists: inside the test's own namespace.
using testsupport::inPrivateNetwork;

struct Answer {
    std::string from;  // source address
    std::string text;
};

// Sends one search and collects the answers that come within the time.
std::vector<Answer> search(const std::string& datagram, std::chrono::milliseconds listen) {
    // The socket is never bound or joined to the group: sendto gives it a free port, and the
    // boxes' unicast answers come back to that port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);

    std::vector<Answer> answers;
    // The end is fixed once, so an answer does not prolong the listening, and the call lasts the
    // whole time even when the answers are in early. With 600 ms and an answer after 150 ms, the
    // next poll waits at most 450 ms.
    const auto end = std::chrono::steady_clock::now() + listen;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // This also keeps a negative timeout away from poll, which would then wait without end.
        // The cast cuts fractions off, so less than 1 ms left counts as 0.
        if (left.count() <= 0) break;
        pollfd poller{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the clock alone decides
        // whether to stop.
        if (poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t length = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (length <= 0) continue;
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        // The length is passed because recvfrom puts no terminating zero after the datagram. The
        // sender's port is dropped; only its address is kept.
        answers.push_back({address, std::string(buffer, static_cast<size_t>(length))});
    }
    close(fd);
    return answers;
}

// Texts of one sender stay in the order they arrived. A box that did not answer has no entry at
// all, so size() counts the boxes that answered, and at() throws for a silent one.
std::map<std::string, std::vector<std::string>> bySender(const std::vector<Answer>& answers) {
    std::map<std::string, std::vector<std::string>> grouped;
    for (const Answer& answer : answers) grouped[answer.from].push_back(answer.text);
    return grouped;
}

// GoogleTest builds a new fixture for each test, so each one gets its own emulator, and faults set
// or searches logged in one test do not reach the next.
class SsdpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and the test body does not run, so no test meets the sim
        // that is still null here. It has to stay ahead of the start of the emulator.
        if (!inPrivateNetwork()) GTEST_SKIP() << "not in a private network namespace (run under scripts/netns-run)";
        // MX 10 scaled by 0.02: every answer comes within 200 ms.
        sim = std::make_unique<BoxSimProcess>(std::vector<std::string>{
            "--box", "127.0.0.2:80", "--box", "127.0.0.3:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.02"});
        ASSERT_TRUE(sim->ready()) << sim->startupOutput();
    }

    // The fault is set over HTTP at the --content address given in SetUp, while the emulator runs.
    // The texts go into the URL unescaped, so a "+" between two faults would arrive as a space,
    // which the fault parser also takes as a separator.
    void setFault(const std::string& box, const std::string& faults) {
        httplib::Client control("127.0.0.1", 8080);
        ASSERT_TRUE(getJson(control, "/_sim/fault?box=" + box + "&fault=" + faults).contains("fault"));
    }

    std::unique_ptr<BoxSimProcess> sim;
};

TEST_F(SsdpTest, EachBoxAnswersFromItsOwnAddressWithItsLocation) {
    const auto answers = bySender(search(appSearch, std::chrono::milliseconds(600)));
    // This is an ASSERT because at(box) below would throw if a box were missing.
    ASSERT_EQ(answers.size(), 2u);
    for (const std::string box : {"127.0.0.2", "127.0.0.3"}) {
        ASSERT_EQ(answers.at(box).size(), 1u) << box;
        const std::string& text = answers.at(box)[0];
        EXPECT_TRUE(text.starts_with("HTTP/1.1 200 OK\r\n"));
        // The leading line break ties the match to the start of a header line, and the search is
        // case-sensitive, so the capital spelling is checked too.
        EXPECT_NE(text.find("\r\nLOCATION: http://" + box + ":80/description.xml\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\nST: urn:kalvo:RemoteControlServer:1\r\n"), std::string::npos);
        EXPECT_TRUE(text.ends_with("\r\n\r\n"));
    }
    // The boxes' HTTP interfaces are where the answers say.
    httplib::Client box("127.0.0.3", 80);
    EXPECT_EQ(getJson(box, "/Main/State/get"), json({{"standby", false}}));
}

TEST_F(SsdpTest, TheTitleCaseVariantWritesLocation) {
    setFault("127.0.0.3:80", "ssdp-titlecase");
    const auto answers = bySender(search(appSearch, std::chrono::milliseconds(600)));
    ASSERT_EQ(answers.at("127.0.0.3").size(), 1u);
    const std::string& text = answers.at("127.0.0.3")[0];
    EXPECT_NE(text.find("\r\nLocation: http://127.0.0.3:80/description.xml\r\n"), std::string::npos) << text;
    // The capital spelling must be gone altogether, not sent next to the other one. The second
    // box, which has no fault, still uses it, so the fault stays with the box it was set for.
    EXPECT_EQ(text.find("LOCATION:"), std::string::npos);
    EXPECT_NE(answers.at("127.0.0.2")[0].find("\r\nLOCATION: "), std::string::npos);
}

TEST_F(SsdpTest, BoxesAnswerTwiceOrNotAtAllWhenTold) {
    setFault("127.0.0.2:80", "ssdp-twice");
    setFault("127.0.0.3:80", "ssdp-silent");
    const auto answers = bySender(search(appSearch, std::chrono::milliseconds(600)));
    // One sender is left because the silent box has no entry; its two answers are counted on the
    // next line.
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.at("127.0.0.2").size(), 2u);
}

TEST_F(SsdpTest, OtherSearchesAreIgnoredButLogged) {
    const std::string otherTarget = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: ssdp:all\r\n"
                                    "MAN: \"ssdp:discover\"\r\nMX: 1\r\n\r\n";
    const std::string noMan = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                              "ST: urn:kalvo:RemoteControlServer:1\r\nMX: 1\r\n\r\n";
    // The first search asks for another target, the second has the right target but no MAN header.
    // MX 1 scales to 20 ms, so 300 ms of silence is no late answer.
    EXPECT_TRUE(search(otherTarget, std::chrono::milliseconds(300)).empty());
    EXPECT_TRUE(search(noMan, std::chrono::milliseconds(300)).empty());
    // The app's own search still gets both answers from the same emulator, so the silence before
    // was due to what the searches said.
    EXPECT_EQ(search(appSearch, std::chrono::milliseconds(600)).size(), 2u);

    const auto lines = sim->log();
    // One line per search, answered or not, and none for the answers. The app's search was sent
    // last, hence index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["box"], "ssdp");
    EXPECT_EQ(lines[2]["method"], "M-SEARCH");
    EXPECT_EQ(lines[2]["headers"]["ST"], "urn:kalvo:RemoteControlServer:1");
    EXPECT_EQ(lines[2]["headers"]["MX"], "10");
    EXPECT_EQ(lines[2]["body"], appSearch);
}

}  // namespace
}  // namespace boxsim::testing
