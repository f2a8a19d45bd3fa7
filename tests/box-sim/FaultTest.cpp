// Faults switched while the emulator runs, connections kept alive, and the request log.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "HttpHelpers.h"
#include "support/BoxSimProcess.h"

namespace boxsim::testing {
namespace {

using nlohmann::json;
using testsupport::BoxSimProcess;
using testsupport::loopbackArguments;
using namespace std::chrono_literals;

// Runs three boxes: 0 and 1 start healthy, 2 starts with http500. The box client talks to box 0,
// the control client to the content server's port, which also answers the /_sim paths.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready()) << sim.startupOutput();
        // Short limits keep a box that drops or withholds its answer from stalling the test run.
        box.set_read_timeout(2, 0);
        box.set_connection_timeout(1, 0);
    }

    // Sets the box's faults through the control interface.
    void setFault(const std::string& faults, size_t index = 0) {
        // Faults may hold ':', '@' and '/', so they are encoded: "nonjson@/EPG" is sent as
        // nonjson%40%2FEPG.
        const json answer = getJson(control, "/_sim/fault?box=" + sim.boxes()[index] + "&fault=" + encode(faults));
        // A fatal assertion leaves just this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(answer.contains("fault")) << answer.dump();
    }

    BoxSimProcess sim{loopbackArguments(2, {"--box", "127.0.0.1:0,fault=http500"})};
    httplib::Client box{"127.0.0.1", sim.ready() ? sim.port(0) : 1};
    httplib::Client control{"127.0.0.1", sim.ready() ? sim.contentPort() : 1};
};

TEST_F(FaultTest, FaultsChosenAtStartApply) {
    httplib::Client faulty("127.0.0.1", sim.port(2));
    EXPECT_EQ(faulty.Get("/Main/State/get")->status, 500);
    EXPECT_EQ(box.Get("/Main/State/get")->status, 200);
    // The answer is narrowed to the box asked for, so box 2 stands at index 0 of "boxes".
    EXPECT_EQ(getJson(control, "/_sim/state?box=" + sim.boxes()[2])["boxes"][0]["fault"], "http500");
}

TEST_F(FaultTest, FaultsSwitchedWhileRunningChangeTheAnswers) {
    struct Case {
        const char* fault;
        const char* path;
        std::function<bool(const httplib::Result&)> holds;
    };
    // With exceptions turned off, parse() returns a discarded value for a bad body. The status
    // must still be 200, so the fault shows in the body alone.
    const auto notJson = [](const httplib::Result& reply) {
        return reply && reply->status == 200 && json::parse(reply->body, nullptr, false).is_discarded();
    };
    // Some cases pin what a fault leaves alone: "error-lists" must not touch /Main/State/get, nor
    // may "nonjson@/EPG", which is limited to paths under /EPG. "drop" accepts any failed request,
    // "refuse" insists on a failed connection.
    const Case cases[] = {
        {"http500", "/Main/State/get", [](const httplib::Result& r) { return r && r->status == 500; }},
        {"status:404", "/Main/State/get", [](const httplib::Result& r) { return r && r->status == 404; }},
        {"nonjson", "/Live/Channels/getList", notJson},
        {"truncate", "/Main/State/get", notJson},
        {"error-lists", "/EPG/Reminders/getList?channelId=tele5",
         [](const httplib::Result& r) { return r && r->body.find("Error") != std::string::npos; }},
        {"error-lists", "/EPG/Timers/getList?channelId=tele5",
         [](const httplib::Result& r) { return r && r->body.find("Error") != std::string::npos; }},
        {"error-lists", "/Main/State/get", [](const httplib::Result& r) { return r && r->body == R"({"standby":false})"; }},
        {"nonjson@/EPG", "/Main/State/get", [](const httplib::Result& r) { return r && r->body == R"({"standby":false})"; }},
        {"drop", "/Live/Channels/getList", [](const httplib::Result& r) { return !r; }},
        {"refuse", "/Main/State/get", [](const httplib::Result& r) { return !r && r.error() == httplib::Error::Connection; }},
    };
    for (const Case& c : cases) {
        setFault(c.fault);
        EXPECT_TRUE(c.holds(box.Get(c.path))) << c.fault << " " << c.path;
        // Lifting the fault after each case keeps the cases independent and checks recovery. The
        // client's port is fixed, so after "refuse" the box has to listen on the same port again.
        setFault("none");
        const auto healthy = box.Get(c.path);
        ASSERT_TRUE(healthy) << "after " << c.fault;
        EXPECT_EQ(healthy->status, 200) << "after " << c.fault;
    }
}

TEST_F(FaultTest, AHangingBoxAnswersOnlyOnceTheFaultIsLifted) {
    setFault("hang");
    // 0 seconds plus 300,000 microseconds, enough to see that no answer comes without waiting the
    // full two seconds.
    box.set_read_timeout(0, 300'000);
    EXPECT_FALSE(box.Get("/Main/State/get"));

    // A second client is needed because box now gives up after 300 ms; this one keeps the
    // library's default read timeout.
    httplib::Client waiting("127.0.0.1", sim.port(0));
    // The main thread is blocked in Get() below, so another thread has to lift the fault, going
    // through the control client.
    std::thread lift([this] {
        std::this_thread::sleep_for(300ms);
        setFault("none");
    });
    const auto reply = waiting.Get("/Main/State/get");
    // Join before asserting: a failed ASSERT returns from the test, and destroying a thread that
    // is still joinable ends the whole program.
    lift.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST_F(FaultTest, ASlowBoxAnswersLate) {
    // 400 ms stays well below the two-second read timeout, so the answer is late but not lost.
    setFault("slow:400");
    const auto start = std::chrono::steady_clock::now();
    const auto reply = box.Get("/Main/State/get");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // There is a lower limit but no upper one, so a busy machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST_F(FaultTest, ControlRejectsWhatItCannotDo) {
    // getJson overwrites this on every call, with -1 when no reply came, so a 400 from an earlier
    // request cannot satisfy a later check.
    int status = 0;
    getJson(control, "/_sim/fault?box=" + sim.boxes()[0] + "&fault=teapot", &status);
    EXPECT_EQ(status, 400);
    // A well-formed address that belongs to no box gives 404, while a known target with an
    // unacceptable value gives 400.
    getJson(control, "/_sim/fault?box=127.9.9.9:1&fault=none", &status);
    EXPECT_EQ(status, 404);
    getJson(control, "/_sim/fault?box=content&fault=refuse", &status);
    EXPECT_EQ(status, 400);
    getJson(control, "/_sim/set?box=" + sim.boxes()[0] + "&volume=101", &status);
    EXPECT_EQ(status, 400);
}

TEST_F(FaultTest, ControlSetsAndResetsState) {
    // Flags are accepted both as 1 and as true. The values are then read back through the box's
    // own interface, not just from the control answer.
    const json set = getJson(control, "/_sim/set?box=" + sim.boxes()[0] + "&standby=1&volume=70&muted=true");
    EXPECT_EQ(set["boxes"][0]["volume"], 70);
    EXPECT_EQ(getJson(box, "/Main/State/get")["standby"], true);
    EXPECT_EQ(getJson(box, "/RemoteControl/Volume/get"), json({{"volume", 70}, {"muted", true}}));

    // Box 2 began with http500. Switching it to nonjson first shows that a reset restores the
    // starting faults instead of clearing them.
    setFault("nonjson", 2);
    getJson(control, "/_sim/reset");
    EXPECT_EQ(getJson(box, "/RemoteControl/Volume/get"), json({{"volume", 30}, {"muted", false}}));
    httplib::Client third("127.0.0.1", sim.port(2));
    EXPECT_EQ(third.Get("/Main/State/get")->status, 500);  // back to its faults from the start
}

TEST_F(FaultTest, OneConnectionCarriesAHundredRequests) {
    box.set_keep_alive(true);
    for (int i = 0; i < 100; ++i) {
        // Even numbers post a key with an empty body, odd ones read the state. The box must find
        // the exact end of each request for the next one on the connection to be understood.
        const auto reply = i % 2 ? box.Get("/Main/State/get")
                                 : box.Post("/RemoteControl/KeyHandling/sendKey?key=ok", "", "text/plain");
        ASSERT_TRUE(reply) << "request " << i;
        ASSERT_EQ(reply->status, 200) << "request " << i;
    }
    std::set<std::string> clients;
    for (const json& line : sim.log()) clients.insert(line["client"].get<std::string>());
    // The "client" value stands for the connection here: a reconnect along the way would add a
    // second value to the set.
    EXPECT_EQ(clients.size(), 1u);
}

TEST_F(FaultTest, TheLogHoldsEveryRequestAsItArrived) {
    // %C5%BC is "ż" in UTF-8 and %26 is "&". The query must be split before it is decoded, or the
    // "&" would cut the value short.
    box.Post("/RemoteControl/KeyHandling/sendKey?key=%C5%BC%26", "", "application/x-www-form-urlencoded");
    box.Get("/EPG/Programs/getRange?channelId=Film%2B1&startTime=1&endTime=2");
    getJson(control, "/_sim/state");  // control requests are not logged
    const auto lines = sim.log();
    ASSERT_EQ(lines.size(), 2u);

    const json& key = lines[0];
    EXPECT_EQ(key["box"], sim.boxes()[0]);
    EXPECT_EQ(key["method"], "POST");
    EXPECT_EQ(key["path"], "/RemoteControl/KeyHandling/sendKey");
    EXPECT_EQ(key["query"], json({{"key", "ż&"}}));
    EXPECT_EQ(key["rawQuery"], "key=%C5%BC%26");
    EXPECT_EQ(key["headers"]["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(key["headers"]["Content-Length"], "0");
    // cpp-httplib's server adds REMOTE_ADDR to the headers of a request; the log must show what
    // the client sent.
    EXPECT_FALSE(key["headers"].contains("REMOTE_ADDR"));
    EXPECT_EQ(key["body"], "");
    EXPECT_TRUE(key["time"].is_number_integer());

    EXPECT_EQ(lines[1]["query"]["channelId"], "Film+1");
    EXPECT_EQ(lines[1]["seq"].get<int>(), key["seq"].get<int>() + 1);
}

// Uses a bare socket because the HTTP client sends "Content-Length: 0" by itself, as the log test
// above shows.
TEST_F(FaultTest, AKeyPostedWithoutContentLengthIsAnswered) {
    // Some clients leave the header out of an empty POST; the box must not wait for a body.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(sim.port(0)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // If the box does wait for a body, recv() gives up after two seconds with -1 and the size
    // check fails, instead of the test hanging.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "POST /RemoteControl/KeyHandling/sendKey?key=ok HTTP/1.1\r\nHost: box\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // Zero-filled and read one byte short of its size, so the reply is always a terminated string.
    char buffer[256] = {};
    const ssize_t size = recv(fd, buffer, sizeof buffer - 1, 0);
    // Closed before the assertions, so that a failed one does not leave the socket open.
    close(fd);
    ASSERT_GT(size, 0);
    EXPECT_TRUE(std::string(buffer).starts_with("HTTP/1.1 200")) << buffer;
}

}  // namespace
}  // namespace boxsim::testing
