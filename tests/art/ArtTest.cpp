// Checks the built pictures and the click sound against the picture list (art/pictures.tsv)
// and against the picture paths that the app's code names.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Ties three sets of names together through one list: readManifest() parses the tab-separated
// picture list, manifest() keeps the result, and the picture tests compare it with the built
// files, with the string literals in the app's code and with the SVG sources. The tests share
// nothing but that list, which is read at first use, so they can run in any order or alone. The
// click sound has no entry in the list; its test loads the WAV file through SDL and measures the
// samples.
const fs::path sourceDir = KALVO_SOURCE_DIR;
const fs::path assetsDir = KALVO_ASSETS;

struct Picture {
    std::string path; // as the app loads it: "art/menu/topMenuBg.png"
    int width = 0;    // content units, of one frame
    int height = 0;
    int frames = 1;
};

// Columns are path, width, height and frames, split at tabs. A row with too few columns leaves an
// empty string, on which std::stoi throws, so a broken row fails the calling test instead of
// passing as zero. A list that cannot be opened comes back empty.
std::vector<Picture> readManifest()
{
    std::vector<Picture> pictures;
    std::ifstream in(sourceDir / "art/pictures.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Picture p;
        std::string width, height, frames;
        std::getline(fields, p.path, '\t');
        std::getline(fields, width, '\t');
        std::getline(fields, height, '\t');
        std::getline(fields, frames, '\t');
        p.width = std::stoi(width);
        p.height = std::stoi(height);
        // std::stoi stops at the first character that is no digit, so a carriage return after the
        // last column does no harm.
        p.frames = std::stoi(frames);
        pictures.push_back(p);
    }
    return pictures;
}

const std::vector<Picture>& manifest()
{
    // Filled on the first call, when sourceDir is already set. If reading throws, the static stays
    // unset and the next call reads again.
    static const std::vector<Picture> pictures = readManifest();
    return pictures;
}

bool inManifest(const std::string& path)
{
    return std::ranges::any_of(manifest(), [&](const Picture& p) { return p.path == path; });
}

// "art/a/b.png" gives "art/a/b". The cut is at the last dot of the whole path, so the file name is
// expected to have an extension.
std::string withoutExtension(const std::string& path)
{
    return path.substr(0, path.rfind('.'));
}

// Returns fewer bytes when the file is shorter, and none when it cannot be opened, because
// gcount() says how much really arrived. A comparison with a signature then simply fails.
std::string fileStart(const fs::path& file, size_t length)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}

TEST(Pictures, TheListNamesEveryPictureOnceWithAPositiveSize)
{
    // An unreadable list would be empty, and the loops over it would then pass without checking
    // anything. The floor on the size catches that.
    ASSERT_GE(manifest().size(), 60u);
    std::set<std::string> seen;
    for (const auto& p : manifest()) {
        EXPECT_TRUE(p.path.starts_with("art/") && (p.path.ends_with(".png") || p.path.ends_with(".jpg"))) << p.path;
        EXPECT_TRUE(seen.insert(p.path).second) << p.path << " is listed twice";
        EXPECT_GT(p.width, 0) << p.path;
        EXPECT_GT(p.height, 0) << p.path;
        EXPECT_GE(p.frames, 1) << p.path;
    }
}

TEST(Pictures, EveryListedPictureIsBuiltReadableAtTwiceAndAtFourTimesItsContentSize)
{
    for (const auto& p : manifest()) {
        // The sharper set beside the first: "art/a/b@4x.png" for "art/a/b.png".
        for (const auto& [scale, path] : { std::pair { 2, p.path }, std::pair { 4, withoutExtension(p.path) + "@4x" + p.path.substr(p.path.rfind('.')) } }) {
            const fs::path file = assetsDir / path;
            // The content of the file must be of the kind its name says.
            const std::string start = fileStart(file, 8);
            // IMG_Load recognises these formats by content, so a JPEG named ".png" would load
            // without complaint; the signature has to be compared separately. For JPEG only the
            // first three bytes are fixed.
            if (path.ends_with(".png"))
                EXPECT_EQ(start, std::string("\x89PNG\r\n\x1a\n", 8)) << path << " is not a PNG file";
            else
                EXPECT_TRUE(start.starts_with("\xff\xd8\xff")) << path << " is not a JPEG file";

            SDL_Surface* image = IMG_Load(file.c_str());
            if (!image) {
                // Not fatal, so the remaining pictures are still reported, but the null surface
                // must be skipped before its size is read.
                ADD_FAILURE() << path << " cannot be read: " << IMG_GetError();
                continue;
            }
            // A sheet holds its frames side by side in one row.
            EXPECT_EQ(image->w, scale * p.width * p.frames) << path;
            // Only the width grows with the number of frames: ten frames of 60 x 50 units make
            // 1200 x 100 pixels at scale 2 and 2400 x 200 at scale 4.
            EXPECT_EQ(image->h, scale * p.height) << path;
            SDL_FreeSurface(image);
        }
    }
}

TEST(Pictures, EveryPicturePathInTheAppsCodeIsAListedPicture)
{
    // Whole paths must be listed; a path that the code completes at run time
    // ("art/volume/" + key + ".png") must at least begin a listed one.
    const std::regex literal(R"re("(art/[^"]*)")re");
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir / "app")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path());
        const std::string code { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        // This is a plain text search, so paths in comments count too. The iterator points into
        // both code and literal, which must outlive the loop.
        for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
            const std::string path = (*it)[1];
            if (path.ends_with(".png") || path.ends_with(".jpg")) {
                EXPECT_TRUE(inManifest(path)) << entry.path() << " loads " << path << ", which art/pictures.tsv does not list";
            } else {
                // A literal with another ending also lands here, so a full path such as
                // "art/x.svg" fails unless some listed path starts with it.
                const bool begins = std::ranges::any_of(manifest(), [&](const Picture& p) { return p.path.starts_with(path); });
                EXPECT_TRUE(begins) << entry.path() << " builds a picture path from " << path << ", which begins no listed picture";
            }
        }
    }
}

TEST(Pictures, EverySvgSourceBuildsAListedPicture)
{
    // A source outside the list would silently not be built.
    std::set<std::string> stems;
    for (const auto& p : manifest())
        stems.insert(withoutExtension(p.path));
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir / "art")) {
        if (entry.path().extension() != ".svg")
            continue;
        const std::string relative = fs::relative(entry.path(), sourceDir).generic_string();
        const std::string sheet = fs::relative(entry.path().parent_path(), sourceDir).generic_string();
        // A source is either a picture of its own or one frame of a sheet named after its folder.
        // "art/a/b.svg" is looked up as "art/a/b", while "art/a/b/01-x.svg" also matches through
        // its folder "art/a/b".
        EXPECT_TRUE(stems.contains(withoutExtension(relative)) || stems.contains(sheet)) << relative << " is in no picture of art/pictures.tsv";
    }
}

TEST(ClickSound, IsAShortSoftPcmWaveThatEndsInSilence)
{
    const fs::path file = assetsDir / "Audio/Tock.wav";
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // Fatal, because everything below reads the buffer that SDL allocates on success.
    ASSERT_NE(SDL_LoadWAV(file.c_str(), &spec, &buffer, &length), nullptr) << SDL_GetError();

    // The cast to int16_t below gives true sample values only for this format, on a little-endian
    // machine.
    EXPECT_EQ(spec.format, AUDIO_S16LSB);
    EXPECT_EQ(spec.freq, 44100);
    EXPECT_TRUE(spec.channels == 1 || spec.channels == 2);

    const auto* samples = reinterpret_cast<const int16_t*>(buffer);
    const size_t count = length / sizeof(int16_t);
    // count covers the samples of all channels together. In stereo, 8820 bytes are 4410 samples,
    // and 4410 / 2 / 44100 is 0.05 s.
    const double seconds = static_cast<double>(count) / spec.channels / spec.freq;
    EXPECT_GT(seconds, 0.02);
    EXPECT_LT(seconds, 0.08);

    int peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    EXPECT_GT(peak, 32768 / 10) << "too quiet to hear";
    EXPECT_LT(peak, 32768 / 2) << "not soft: the peak is above half of full scale";

    // The last millisecond must be near silence, or the sound ends in a click.
    const size_t tail = static_cast<size_t>(spec.freq / 1000) * spec.channels;
    // With fewer samples than the tail, count - tail would wrap round, as both are unsigned. At
    // 44100 Hz the tail is 44 samples a channel, so 88 in stereo.
    ASSERT_GT(count, tail);
    int tailPeak = 0;
    for (size_t i = count - tail; i < count; ++i)
        tailPeak = std::max(tailPeak, std::abs(static_cast<int>(samples[i])));
    EXPECT_LT(tailPeak, 32768 / 100);
    SDL_FreeWAV(buffer);
}
