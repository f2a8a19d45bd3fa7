// The real app (kalvo-pilot, headless and scripted) and kalvo-cli against peers that send what
// hostile ones do, in a private network namespace:
//  - a box whose day replies (3 MB each, within their bound) hold 10,000-character titles and
//    descriptions of 120,000 characters, the one on air 1.5 million;
//  - a content server whose logos, app tiles and promotion are picture bombs: a 29-byte GIF
//    declaring 65535 x 65535 pixels, a 70-byte BMP declaring 40000 x 40000, a PNG of 20000 x
//    20000 pixels of nothing in 48 KB, an SVG named .png;
//  - search answers that name hosts as numbers a resolver reads otherwise (octal, hexadecimal),
//    with listeners at the hosts they would reach, and a saved box written with leading zeros;
//  - an analytics log planted as a link to a file elsewhere, a download's temporary left by a
//    killed run, and (in a run of its own, and for kalvo-cli) a FIFO planted as data.js.
// The app walks the guide (the details of the programme on air scrolled through), the grid, the
// channel list, the apps and the options popup. It must exit 0, its resident memory must peak
// under 200 MB and no turn of its loop may take longer than 100 ms.

#include "e2e-faults/PilotProcess.h"
#include "hostile-peers/RawServer.h"
#include "hostile-peers/SsdpPeer.h"
#include "support/BoxSimProcess.h"
#include "support/HostilePictures.h"
#include "support/PlantedFifo.h"
#include "support/PrivateNetwork.h"
#include "support/Spawn.h"

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr long peakLimitKib = 200 * 1024;

std::string repeated(std::string_view piece, size_t characters)
{
    std::string text;
    for (size_t n = 0; n < characters; n += piece.size())
        text += piece;
    return text;
}

// The box on 127.0.0.2:80: answers every request of the app, its programmes as big as a day
// reply may be.
class HostileBox {
public:
    HostileBox()
    {
        const std::string title = repeated("Żużel: przegląd tygodnia ", 10'000);
        m_server.Get("/Main/State/get", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"standby":false})", "application/json"); });
        m_server.Post("/RemoteControl/KeyHandling/sendKey", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"status":"OK"})", "application/json"); });
        m_server.Get("/RemoteControl/Volume/get", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"volume":30,"muted":false})", "application/json"); });
        for (const char* list : { "/EPG/Reminders/getList", "/EPG/Timers/getList" })
            m_server.Get(list, [](const httplib::Request&, httplib::Response& r) { r.set_content("[]", "application/json"); });
        m_server.Get("/Live/Channels/getList", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"([{"id":"tele5","zap":1,"name":"Źródła Ślęży"},{"id":"kanal2","zap":2,"name":"Łódź"},{"id":"kanal3","zap":3,"name":"Ćma"},{"id":"kanal4","zap":4,"name":"Gąbka"}])",
                "application/json");
        });
        m_server.Get("/Applications/State/get", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"([{"id":"pl.kalvo.wideoteka"},{"id":"pl.kalvo.kino"},{"id":"pl.kalvo.catchup"},{"id":"pl.kalvo.sport"},{"id":"pl.kalvo.radio"}])", "application/json");
        });
        m_server.Get("/EPG/Programs/getRange", [title](const httplib::Request& request, httplib::Response& r) {
            const long long from = std::atoll(request.get_param_value("startTime").c_str());
            const long long to = std::atoll(request.get_param_value("endTime").c_str());
            const long long now = std::time(nullptr);
            // Two-hour programmes over the range; a day probe (one second) is answered empty.
            // The first channel's programme on air has a title of its own, so that its details
            // page begins with the description.
            const bool first = request.get_param_value("channelId") == "tele5";
            nlohmann::json day = nlohmann::json::array();
            for (long long start = from - from % 7200; to - from > 3600 && start < to && day.size() < 12; start += 7200) {
                const bool onAir = start <= now && now < start + 7200;
                day.push_back({ { "startTime", start }, { "endTime", start + 7200 }, { "name", onAir && first ? "Żużel: przegląd tygodnia" : title },
                    { "description", repeated(onAir ? "Źródła Ślęży, gąbka i żużel. " : "Ćma nad Łodzią. ", onAir ? 1'500'000 : 120'000) }, { "subcategory", "Sport" },
                    { "episodeNum", "2.14" } });
            }
            r.set_content(day.dump(), "application/json");
        });
        if (!m_server.bind_to_port("127.0.0.2", 80))
            throw std::runtime_error("cannot listen on 127.0.0.2:80");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~HostileBox()
    {
        m_server.stop();
        m_thread.join();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
};

// Listeners at the hosts the numbers of the search answers and of the saved box would reach
// if read as a resolver reads them, and at the one a person reads: who was asked anything.
class Listeners {
public:
    Listeners()
    {
        for (const std::string host : { "127.0.0.8", "127.0.0.10", "127.0.0.11" }) {
            m_servers.push_back(std::make_unique<RawServer>(host, 80, [this, host](int fd, RawServer&) {
                {
                    std::lock_guard lock(m_mutex);
                    m_reached.insert(host);
                }
                RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"standby\":false}");
            }));
        }
    }
    std::set<std::string> reached()
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_reached;
    std::vector<std::unique_ptr<RawServer>> m_servers;
};

std::string searchAnswer(const std::string& host)
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: urn:kalvo:RemoteControlServer:1\r\nLOCATION: http://" + host + "/description.xml\r\n\r\n";
}

void write(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The peak resident memory of a process in KiB (VmHWM), 0 when it cannot be read.
long peakKib(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return 0;
}

// kalvo-cli with its arguments: its exit status, and how long it took in `took`.
int runCli(const std::vector<std::string>& arguments, std::chrono::milliseconds& took)
{
    std::vector<std::string> argv { KALVO_CLI_PROGRAM };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto start = std::chrono::steady_clock::now();
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t cli = testsupport::spawn(argv, { .standardOutput = devNull, .standardError = devNull });
    ::close(devNull);
    int status = 0;
    ::waitpid(cli, &status, 0);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string savedState = R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,
    "stbList":[{"ip":"127.000.000.010","name":"Stary","isActive":false},{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],
    "stbActive":"127.0.0.2","ads":{}})";

}

TEST(HostileApp, BombsHugeTextsNumbersThatMeanOtherHostsAndPlantedFilesCostNoFrameAndNoCrash)
{
    if (!testsupport::inPrivateNetwork())
        GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-hostile-app-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);

    // The content server, its pictures all bombs.
    const std::string gif = testsupport::gifDeclaring(65535, 65535), bmp = testsupport::bmpDeclaring(40000, 40000);
    const std::string png = testsupport::pngOfZeros(20000, 20000), svg = testsupport::svgPicture(4000, 4000);
    const auto assets = root / "assets";
    const std::pair<const char*, const std::string&> pictures[] = {
        { "xmltv/logo/black/tele5.png", gif }, { "xmltv/logo/black/kanal2.png", bmp }, { "xmltv/logo/black/kanal3.png", png }, { "xmltv/logo/black/kanal4.png", svg },
        { "xmltv/lib/pilot/img/grid/wideoteka.png", gif }, { "xmltv/lib/pilot/img/grid/kino.png", bmp }, { "xmltv/lib/pilot/img/grid/tvnaczas.png", png },
        { "xmltv/lib/pilot/img/list/wideoteka.png", svg }, { "xmltv/lib/pilot/img/list/kino.png", png }, { "xmltv/lib/pilot/img/promo/promo_start.png", svg },
    };
    for (const auto& [path, bytes] : pictures)
        write(assets / path, bytes);
    testsupport::BoxSimProcess content({ "--content", "127.0.0.1:8080", "--assets", assets.string(), "--promo-show-every", "0" });
    ASSERT_TRUE(content.ready()) << content.startupOutput();
    HostileBox box;
    Listeners listeners;
    SsdpPeer search([](int i) { return searchAnswer(i % 3 == 0 ? "127.000.000.010" : i % 3 == 1 ? "0x7f.0.0.11" : "127.0.0.2"); }, 3, 100ms);

    // A FIFO planted as data.js: the app starts with the defaults and shows its first frame;
    // kalvo-cli lists no boxes, and neither waits.
    {
        const auto fifoRoot = root / "fifo";
        std::filesystem::create_directories(fifoRoot / "documents");
        testsupport::PlantedFifo fifo(fifoRoot / "documents" / "data.js", 20s);
        const auto run = testsupport::runPilot(KALVO_PILOT, { .root = fifoRoot, .screenshots = SHOTS_DIR, .watchdogMs = testsupport::turnLimitMs }, "wait 1500\nscreenshot hostile-fifo-start\nquit\n",
            [](const std::string&, pid_t) {});
        EXPECT_EQ(run.exitStatus, 0) << run.console;
        EXPECT_FALSE(fifo.rescued());
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SHOTS_DIR) / "hostile-fifo-start.png"));
        std::chrono::milliseconds took {};
        EXPECT_EQ(runCli({ "boxes", "--documents", (fifoRoot / "documents").string() }, took), 0);
        EXPECT_LT(took, 5s);
        EXPECT_FALSE(fifo.rescued());
    }

    // The main run: a saved box, the analytics log a link to elsewhere, a killed download's
    // temporary left in the temporary folder.
    std::filesystem::create_directories(root / "documents");
    write(root / "documents" / "data.js", savedState);
    write(root / "outside.txt", "precious");
    std::filesystem::create_symlink(root / "outside.txt", root / "documents" / "analytics.jsonl");
    write(root / "tmp" / ".tele5.png.Ab12Cd", "\x89PNG");
    std::filesystem::last_write_time(root / "tmp" / ".tele5.png.Ab12Cd", std::filesystem::file_time_type::clock::now() - 10min);

    long peak = 0;
    // Quick flings down the description, each coasting on.
    std::string flings;
    for (int i = 0; i < 12; ++i)
        flings += "drag 160 440 160 100 120\nwait 700\n";
    const std::string script = "wait 15500\nscreenshot hostile-1-start\n"
                               "tap 50 45\nwait 1500\n"                                   // the promotion, if it showed, closed
                               "tap 100 45\nwait 4000\nscreenshot hostile-2-epg\n"         // the timeline
                               "tap 250 170\nwait 4000\nscreenshot hostile-3-details\n"   // the programme on air
                               "drag 160 420 160 120 400\nwait 500\nscreenshot hostile-4-description\n"
                               + flings +
                               "screenshot hostile-4-description-further\n"
                               "key back\nwait 1200\nkey back\nwait 600\nalert 2\nwait 800\n"  // closed, and "Nie" to leaving
                               "tap 40 90\nwait 3000\nscreenshot hostile-5-epg-list\n"    // the timeline's list
                               "tap 170 45\nwait 3000\nscreenshot hostile-6-grid\n"       // kanały: the grid, its logos
                               "tap 40 90\nwait 3000\nscreenshot hostile-7-list\n"        // the channel list
                               "tap 235 45\nwait 4000\nscreenshot hostile-8-apps\n"       // the apps, their tiles
                               "tap 300 45\nwait 5000\nscreenshot hostile-9-options\n"    // the options popup: the saved boxes probed
                               "hold end\nquit\n";
    const auto run = testsupport::runPilot(KALVO_PILOT, { .root = root, .screenshots = SHOTS_DIR, .watchdogMs = testsupport::turnLimitMs }, script,
        [&](const std::string&, pid_t pilot) { peak = peakKib(pilot); });
    ASSERT_EQ(run.exitStatus, 0) << run.console;
    EXPECT_TRUE(run.slowTurns.empty()) << ::testing::PrintToString(run.slowTurns) << "\n" << run.console;
    EXPECT_GE(run.longestTurnMs, 0) << "no watchdog figure";
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, peakLimitKib);
    std::cout << "hostile app run: the longest turn of the loop " << run.longestTurnMs << " ms, peak memory " << peak / 1024 << " MB" << std::endl;

    // Numbers went to the hosts they show: the saved "127.000.000.010" to 127.0.0.10, never to
    // 127.0.0.8; the search's answers saved nothing.
    const auto reached = listeners.reached();
    EXPECT_FALSE(reached.contains("127.0.0.8"));
    EXPECT_FALSE(reached.contains("127.0.0.11"));
    EXPECT_TRUE(reached.contains("127.0.0.10"));
    const nlohmann::json saved = nlohmann::json::parse(readFile(root / "documents" / "data.js"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    std::vector<std::string> ips;
    for (const auto& entry : saved["stbList"])
        ips.push_back(entry.value("ip", ""));
    EXPECT_EQ(ips, (std::vector<std::string> { "127.000.000.010", "127.0.0.2" }));
    // Nothing was written through the planted link; the killed download's temporary is gone.
    EXPECT_EQ(readFile(root / "outside.txt"), "precious");
    EXPECT_FALSE(std::filesystem::exists(root / "tmp" / ".tele5.png.Ab12Cd"));
    std::filesystem::remove_all(root);
}
