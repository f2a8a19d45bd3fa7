// The picture decoder against files as servers send them: only PNG and JPEG of at most four
// million pixels are decoded; every other file is refused, as an unreadable one is, before
// anything is decoded.

#include "engine/render/PictureFiles.h"
#include "support/HostilePictures.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace engine;

namespace {

// A real picture file of `width` × `height` in SDL_image's own encoding.
std::string encoded(int width, int height, bool jpeg)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 20, 90, 200, 255));
    // SDL_RWFromMem writes into a fixed block and cannot grow it, so the block must exceed the
    // largest file made here. 2048 x 2048 pixels of four bytes are 16 MB even before compression,
    // against 64 MB here.
    std::vector<char> buffer(64u << 20);
    SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The 0 after `out` keeps the stream open, as its position is still needed below; 80 is the
    // JPEG quality.
    jpeg ? IMG_SaveJPG_RW(surface, out, 0, 80) : IMG_SavePNG_RW(surface, out, 0);
    // The position after the last write is the length of the file. It has to be read before the
    // stream is closed.
    const auto size = static_cast<size_t>(SDL_RWtell(out));
    SDL_RWclose(out);
    SDL_FreeSurface(surface);
    // The length is passed along because picture files contain zero bytes, at which a plain C
    // string would end.
    return std::string(buffer.data(), size);
}

}

TEST(PictureFiles, OnlyPngAndJpegOfAtMostFourMillionPixelsAreDecoded)
{
    struct Case {
        const char* what;
        // A function rather than the bytes themselves, so that each file is made when its turn
        // comes and the large ones are not held in memory together.
        std::function<std::string()> bytes;
        int width; // of the decoded picture; 0: refused
        int height;
    };
    // Two limits meet here. The area may reach 2048 x 2048 = 4,194,304 pixels, so 2049 x 2048 is
    // refused for 2,048 pixels more. The 4097 x 64 strip has just 262,208 pixels and is refused
    // for its length, one past 4096.
    const Case cases[] = {
        { "a channel logo (PNG, 120 x 60)", [] { return encoded(120, 60, false); }, 120, 60 },
        { "a promotion the size of the largest screen (JPEG, 1536 x 2048)", [] { return encoded(1536, 2048, true); }, 1536, 2048 },
        { "four million pixels (PNG, 2048 x 2048)", [] { return encoded(2048, 2048, false); }, 2048, 2048 },
        { "a strip of frames 4096 pixels long (PNG)", [] { return encoded(4096, 64, false); }, 4096, 64 },
        { "a strip one pixel longer", [] { return encoded(4097, 64, false); }, 0, 0 },
        { "a JPEG of more than four million pixels (2049 x 2048)", [] { return encoded(2049, 2048, true); }, 0, 0 },
        { "a PNG bomb (4096 x 4096 of nothing in 2 KB)", [] { return testsupport::pngOfZeros(4096, 4096); }, 0, 0 },
        { "a 29-byte GIF declaring 4096 x 4096", [] { return testsupport::gifDeclaring(4096, 4096); }, 0, 0 },
        { "a 70-byte BMP declaring 4096 x 4096", [] { return testsupport::bmpDeclaring(4096, 4096); }, 0, 0 },
        { "an SVG named .png", [] { return testsupport::svgPicture(1000, 1000); }, 0, 0 },
        { "a small GIF", [] { return testsupport::gifDeclaring(16, 16); }, 0, 0 },
        { "a PNG cut after its header", [] { return encoded(120, 60, false).substr(0, 40); }, 0, 0 },
        { "a JPEG cut in its first segment", [] { return encoded(120, 60, true).substr(0, 12); }, 0, 0 },
        { "nothing at all", [] { return std::string(); }, 0, 0 },
    };
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("kalvo-picture-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes();
        // JPEG, GIF, BMP and SVG bytes all go under this .png name, so a right answer has to come
        // from the content and not from the extension.
        const auto file = folder / "picture.png";
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before it is decoded.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        for (const auto& picture : { decodePictureFile(file.string()), decodePictureData(bytes, "picture.png") }) {
            if (c.width == 0) {
                // A refusal is a null picture, from the file and from the bytes in memory alike.
                EXPECT_EQ(picture, nullptr);
                continue;
            }
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->pixelWidth(), c.width);
            EXPECT_EQ(picture->pixelHeight(), c.height);
            // JPEG has no alpha channel, yet it must come out in the same four-channel format as
            // PNG.
            EXPECT_EQ(picture->surface()->format->format, SDL_PIXELFORMAT_RGBA32);
        }
    }
    std::filesystem::remove_all(folder);
}
