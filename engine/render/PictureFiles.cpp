/*
 * Decodes picture files and in-memory picture bytes into RGBA32 surfaces, after checking the size
 * that their header declares. Both public functions wrap their input in an SDL stream and hand it
 * to decode, which closes it whatever the outcome. The header is parsed first, by signature and
 * not by file name, and the image library runs only when the declared size is within the limits.
 * Every failure ends in a null picture.
 */
#include "engine/render/PictureFiles.h"

#include "engine/platform/OwnFiles.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace engine {

namespace {

enum class PictureFormat { png, jpeg };

struct PictureHeader {
    PictureFormat format;
    long width = 0;
    long height = 0;
};

std::optional<uint8_t> readByte(SDL_RWops* in)
{
    uint8_t byte = 0;
    return SDL_RWread(in, &byte, 1, 1) == 1 ? std::optional(byte) : std::nullopt;
}

// Builds the number from the most significant byte down, so 0x01 0x02 gives 1 × 256 + 2 = 258. A
// stream that ends early gives nothing, not a partial number.
std::optional<long> readBigEndian(SDL_RWops* in, int bytes)
{
    long value = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = readByte(in);
        if (!byte)
            return std::nullopt;
        value = (value << 8) | *byte;
    }
    return value;
}

// A PNG's size, from its first chunk (IHDR) after the signature.
std::optional<PictureHeader> pngHeader(SDL_RWops* in)
{
    // Eight bytes of signature, four of chunk length and four of chunk type, which is why the type
    // is looked for at offset 12 and the width follows directly.
    std::array<uint8_t, 16> start {};
    if (SDL_RWread(in, start.data(), 1, start.size()) != start.size() || std::string_view(reinterpret_cast<const char*>(start.data()) + 12, 4) != "IHDR")
        return std::nullopt;
    const auto width = readBigEndian(in, 4), height = readBigEndian(in, 4);
    if (!width || !height)
        return std::nullopt;
    return PictureHeader { PictureFormat::png, *width, *height };
}

// A JPEG's size, from its first frame header (SOFn), the segments before it skipped.
std::optional<PictureHeader> jpegHeader(SDL_RWops* in)
{
    SDL_RWseek(in, 2, RW_SEEK_SET);
    for (int segment = 0; segment < 256; ++segment) {
        auto marker = readByte(in);
        if (marker != 0xFF)
            return std::nullopt;
        // A marker may be padded with extra 0xFF bytes; the first other byte is its code.
        while (marker == 0xFF)
            marker = readByte(in);
        // The image's end or its compressed data came before a frame header, so no size can be
        // found.
        if (!marker || *marker == 0xD9 || *marker == 0xDA)
            return std::nullopt;
        if ((*marker >= 0xD0 && *marker <= 0xD7) || *marker == 0x01)
            continue; // no length, no contents
        // The length counts its own two bytes, hence the minimum of 2 and the skip of length - 2
        // below.
        const auto length = readBigEndian(in, 2);
        if (!length || *length < 2)
            return std::nullopt;
        // C4, C8 and CC lie within the range of frame markers but are not frame headers.
        const bool frame = *marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 && *marker != 0xC8 && *marker != 0xCC;
        if (frame) {
            const auto precision = readByte(in);
            // Height comes before width here, the reverse of a PNG.
            const auto height = readBigEndian(in, 2), width = readBigEndian(in, 2);
            if (!precision || !height || !width)
                return std::nullopt;
            return PictureHeader { PictureFormat::jpeg, *width, *height };
        }
        if (SDL_RWseek(in, *length - 2, RW_SEEK_CUR) < 0)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PictureHeader> header(SDL_RWops* in)
{
    std::array<uint8_t, 8> signature {};
    if (SDL_RWread(in, signature.data(), 1, signature.size()) != signature.size())
        return std::nullopt;
    constexpr std::array<uint8_t, 8> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    SDL_RWseek(in, 0, RW_SEEK_SET);
    if (signature == png)
        return pngHeader(in);
    if (signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF)
        return jpegHeader(in);
    return std::nullopt;
}

std::shared_ptr<const Picture> decode(SDL_RWops* in, const std::string& source)
{
    if (!in)
        return nullptr;
    const auto declared = header(in);
    // The sides are limited before they are multiplied, so the product stays small: 4096 × 1024
    // just passes, 4096 × 1025 does not.
    const bool acceptable = declared && declared->width > 0 && declared->height > 0 && declared->width <= maxPictureSide && declared->height <= maxPictureSide
        && declared->width * declared->height <= maxPicturePixels;
    SDL_Surface* surface = nullptr;
    if (acceptable && SDL_RWseek(in, 0, RW_SEEK_SET) == 0)
        surface = declared->format == PictureFormat::png ? IMG_LoadPNG_RW(in) : IMG_LoadJPG_RW(in);
    SDL_RWclose(in);
    // What was decoded is what the header declared, or nothing.
    if (surface && (surface->w != declared->width || surface->h != declared->height)) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    if (surface && surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        // A failed conversion leaves null, caught below; the first surface is freed either way.
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    if (!surface)
        return nullptr;
    const int width = surface->w, height = surface->h;
    return std::make_shared<const Picture>(source, std::shared_ptr<SDL_Surface>(surface, SDL_FreeSurface), width, height);
}

}

std::shared_ptr<const Picture> decodePictureFile(const std::string& file)
{
    // A FIFO or a device planted in a picture's place is not waited for (pictures installed as
    // links to elsewhere are read through them).
    const int fd = openOwnFile(file, O_RDONLY, 0, Links::followed);
    if (fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    // The stream now owns the FILE, and that the descriptor, so closing it in decode releases all
    // three.
    SDL_RWops* in = SDL_RWFromFP(stream, SDL_TRUE);
    if (!in) {
        std::fclose(stream);
        return nullptr;
    }
    return decode(in, file);
}

std::shared_ptr<const Picture> decodePictureData(std::string_view bytes, const std::string& source)
{
    // The bytes are not copied, and need to last only for this call. The size is capped because
    // SDL takes it as an int.
    return decode(SDL_RWFromConstMem(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX))), source);
}

}
