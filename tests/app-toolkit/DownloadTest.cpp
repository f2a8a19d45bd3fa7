/*
 * Checks how pictures are fetched, cached and shown: a cached file is shown inside the call
 * itself, while a download reports later, once the virtual clock reaches its scripted answer. The
 * tests script the HTTP answers, call the downloader with a target group, advance the clock and
 * look at the collected outcomes, the temporary folder and the console. The cache name comes from
 * the id and the picture kind, so a test can plant a file under that name before the call or look
 * for it afterwards.
 */
#include "support/TestApp.h"
#include "app/libs/core/download.h"
#include "support/HostilePictures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using kalvo::Download;
using kalvo::ImageOutcome;

namespace {

struct DownloadTest : ::testing::Test {
    kalvo::testing::TestApp app;
    TestEngine& t = app.t;
    Download& download = app.context->download;
    Group& group = t->display().newGroup(t->stage());
    std::vector<ImageOutcome> outcomes;

    // The handler writes into the fixture, so a test counts finished calls by the size of
    // `outcomes`, in the order they finished.
    Download::Handler record()
    {
        return [this](const ImageOutcome& outcome) { outcomes.push_back(outcome); };
    }
    std::filesystem::path temporary(const std::string& name) { return t->files().path(name, BaseDir::temporary); }
    // A real picture file's bytes.
    static std::string picture()
    {
        std::ifstream in(std::filesystem::path(KALVO_ASSETS) / "art/options/loader.png", std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the next call reads the file.
    void writeFile(const std::filesystem::path& path, const std::string& bytes = picture()) { std::ofstream(path, std::ios::binary) << bytes; }
};

}

TEST(DownloadNames, KindAndCacheNameFollowTheAddressAndTheId)
{
    EXPECT_EQ(Download::kindOf("http://h/a.png?size=jpg"), "jpg"); // "jpg" wins wherever it stands
    EXPECT_EQ(Download::kindOf("http://h/a.png"), "png");
    // An address with no supported kind yields no value; the image call reports that as an error
    // without sending a request.
    EXPECT_EQ(Download::kindOf("http://h/a.gif"), std::nullopt);

    struct Case {
        std::string id, name;
    };
    // A leading dot, slashes, spaces, non-ASCII bytes and the percent sign itself are escaped, the
    // rest is kept. In "../../x" only the first dot becomes %2E, and each slash becomes %2F. The
    // "ł" is two bytes in UTF-8, hence %C5%82.
    const Case cases[] = {
        { "promo7", "promo7.jpg" },
        { "logo_TVP-1.hd", "logo_TVP-1.hd.jpg" },
        { "../../x", "%2E.%2F..%2Fx.jpg" },
        { "a/b", "a%2Fb.jpg" },
        { "a%2Fb", "a%252Fb.jpg" }, // never the same file as "a/b"
        { "kanał 1", "kana%C5%82%201.jpg" },
    };
    for (const Case& c : cases) {
        const std::string name = Download::cacheName(c.id, "jpg");
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.find('/'), std::string::npos);
        // The name must be a single path component, or joining it to the temporary folder could
        // lead elsewhere.
        EXPECT_EQ(std::filesystem::path(name).filename().string(), name);
    }
    // Escaping 1000 slashes one by one would take 3000 characters, so the name has to be
    // shortened. It must stay the same for the same id, yet differ from that of 999 slashes, or
    // two pictures would share one file.
    const std::string longId(1000, '/');
    const std::string longName = Download::cacheName(longId, "png");
    EXPECT_LE(longName.size(), 255u); // the longest file name the system takes
    EXPECT_EQ(longName, Download::cacheName(longId, "png"));
    EXPECT_NE(longName, Download::cacheName(std::string(999, '/'), "png"));
}

TEST_F(DownloadTest, ACachedFileIsShownBeforeImageReturnsWithoutARequest)
{
    writeFile(temporary("promo7.jpg"));
    download.image(group, "http://content/promo/7.jpg", { .id = "promo7", .w = 400, .h = 640 }, record());
    // The clock has not moved since the call, so the handler ran before it returned.
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].img);
    EXPECT_FALSE(outcomes[0].isError);
    EXPECT_EQ(outcomes[0].img->parent(), &group);
    EXPECT_EQ(outcomes[0].img->width, 400);
    EXPECT_EQ(outcomes[0].img->x, t->display().centerX());
    EXPECT_EQ(outcomes[0].img->y, t->display().centerY());
    EXPECT_TRUE(t.http().sent().empty());
}

TEST_F(DownloadTest, ADownloadIsCachedUnderItsIdAndTheSecondCallNeedsNoRequest)
{
    t.http().when("7.png", ScriptedHttp::ok(picture(), 100));
    download.image(group, "http://content/7.png", { .id = "7" }, record());
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(download.isPending("7"));
    ASSERT_EQ(t.http().sent().size(), 1u);
    // The request writes straight to the cache path, here the id "7" plus the kind taken from the
    // address.
    EXPECT_EQ(t.http().sent()[0].request.downloadTo, temporary("7.png"));
    t.advance(150);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].img);
    // With no size given, the picture takes the full content width.
    EXPECT_EQ(outcomes[0].img->width, t->display().contentWidth());
    EXPECT_FALSE(download.isPending("7"));

    download.image(group, "http://content/7.png", { .id = "7" }, record());
    // The second outcome is there without advancing the clock, and the request count stays at one.
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(t.http().sent().size(), 1u);
}

TEST_F(DownloadTest, WithoutAnIdThePictureIsCachedAsInvalidAndHostileIdsStayInTheTemporaryFolder)
{
    // One rule answers both addresses, since each contains "pic".
    t.http().when("pic", ScriptedHttp::ok(picture()));
    download.image(group, "http://content/pic.jpg", {}, record());
    download.image(group, "http://content/pic.png", { .id = "../../escaped" }, record());
    t.advance(10);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(temporary("invalid.jpg")));
    EXPECT_TRUE(std::filesystem::exists(temporary("%2E.%2F..%2Fescaped.png")));
    // Two levels above the temporary folder is where "../../escaped" would land if the id were
    // used as a plain path.
    EXPECT_FALSE(std::filesystem::exists(t->files().temporaryDir.parent_path().parent_path() / "escaped.png"));
}

TEST_F(DownloadTest, FailuresReportAnErrorAndShowNothing)
{
    download.image(group, "http://content/pic.gif", { .id = "a" }, record());
    ASSERT_EQ(outcomes.size(), 1u); // at once, before any request
    EXPECT_TRUE(outcomes[0].isError);
    EXPECT_TRUE(t.http().sent().empty());

    t.http().when("missing", ScriptedHttp::reply(404, "not here"));
    t.http().when("refused", ScriptedHttp::refused());
    download.image(group, "http://content/missing.png", { .id = "b" }, record());
    download.image(group, "http://content/refused.png", { .id = "c" }, record());
    t.advance(10);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[1].isError && outcomes[2].isError);
    EXPECT_TRUE(t->console().contains("error photo"));
    EXPECT_EQ(group.numChildren(), 0u);
    // The body of the 404 reply must not stay under the cache name, or the next call would take it
    // for the picture.
    EXPECT_FALSE(std::filesystem::exists(temporary("b.png")));

    // A file that holds no picture shown, cached or downloaded, fails as well: a 29-byte GIF
    // declaring 65535 x 65535 pixels, an SVG under a ".png" name.
    writeFile(temporary("d.png"), testsupport::gifDeclaring(65535, 65535));
    // No answer is scripted for this address, so the error can only come from the file already in
    // the cache.
    download.image(group, "http://content/bomb.png", { .id = "d" }, record());
    t.http().when("svg.png", ScriptedHttp::ok(testsupport::svgPicture(4000, 4000)));
    download.image(group, "http://content/svg.png", { .id = "e" }, record());
    t.advance(10);
    ASSERT_EQ(outcomes.size(), 5u);
    EXPECT_TRUE(outcomes[3].isError && outcomes[4].isError);
    EXPECT_EQ(group.numChildren(), 0u);
}

TEST_F(DownloadTest, CancellingByIdOrAllCallsNoHandler)
{
    // None of these addresses has a scripted answer, so all three requests stay pending until they
    // are cancelled.
    for (const char* id : { "1", "2", "3" })
        download.image(group, std::string("http://content/") + id + ".png", { .id = id }, record());
    download.cancelNetwork("2");
    EXPECT_TRUE(t->console().contains("Cancel: 2"));
    EXPECT_EQ(download.pendingCount(), 2u);
    download.cancelNetwork();
    EXPECT_TRUE(t->console().contains("Cancel: 1"));
    EXPECT_TRUE(t->console().contains("Cancel: 3"));
    EXPECT_EQ(download.pendingCount(), 0u);
    EXPECT_TRUE(t.http().pending().empty());
    // A minute on, long after the cancelling, the handlers are still silent.
    t.advance(60000);
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(DownloadTest, ASecondDownloadUnderThePendingIdTakesItsPlace)
{
    download.image(group, "http://content/first.png", { .id = "p" }, record());
    download.image(group, "http://content/second.png", { .id = "p" }, record());
    // The id now stands for the second request; the first goes on, but can no longer be reached by
    // id.
    download.cancelNetwork("p");
    auto pending = t.http().pending();
    ASSERT_EQ(pending.size(), 1u); // only the second could be cancelled by id
    EXPECT_NE(pending[0]->request.url.find("first"), std::string::npos);
    // The first request still reports to its handler. Only the number of outcomes is checked, so
    // the body need not be a picture.
    t.http().answer(pending[0]->id, ScriptedHttp::ok("bytes"));
    t.advance(1);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(DownloadTest, ADownloadWhoseGroupIsGoneShowsNothingAndCallsNoHandler)
{
    t.http().when("late", ScriptedHttp::ok("bytes", 500));
    t.http().when("lost", ScriptedHttp::reply(500, "", 500));
    download.image(group, "http://content/late.png", { .id = "late" }, record());
    download.image(group, "http://content/lost.png", { .id = "lost" }, record());
    // The group goes while both answers are still 500 ms away, so each download ends with nowhere
    // to show its picture.
    group.removeSelf();
    t.advance(600);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(std::filesystem::exists(temporary("late.png"))); // cached for the next time
    // The failed download is still logged, though its handler is not called.
    EXPECT_TRUE(t->console().contains("error photo"));
}
