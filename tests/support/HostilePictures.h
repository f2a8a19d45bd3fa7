#pragma once

// Picture files as hostile servers send them: a few bytes that declare a picture of any size,
// and files that are no picture of the kind their name says.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline void appendBigEndian(std::string& out, uint32_t value, int bytes = 4)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

inline void appendLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 29-byte GIF of `width` × `height` pixels: no colour table, one image whose data is only
// the clear and end codes.
inline std::string gifDeclaring(uint16_t width, uint16_t height)
{
    std::string gif = "GIF89a";
    appendLittleEndian(gif, width, 2);
    appendLittleEndian(gif, height, 2);
    gif += std::string("\x00\x00\x00", 3); // no global colour table, background, aspect
    gif += '\x2C';
    appendLittleEndian(gif, 0, 4); // left, top
    appendLittleEndian(gif, width, 2);
    appendLittleEndian(gif, height, 2);
    gif += std::string("\x00\x02\x02\x2C\x01\x00\x3B", 7); // no local table; LZW: clear, end
    return gif;
}

// A 70-byte BMP of `width` × `height` pixels: 8 bits a pixel, run-length coded, one colour,
// the whole picture one end-of-picture code.
inline std::string bmpDeclaring(uint32_t width, uint32_t height)
{
    std::string info;
    appendLittleEndian(info, 40, 4);
    appendLittleEndian(info, width, 4);
    appendLittleEndian(info, height, 4);
    appendLittleEndian(info, 1, 2);  // planes
    appendLittleEndian(info, 8, 2);  // bits a pixel
    appendLittleEndian(info, 1, 4);  // BI_RLE8
    appendLittleEndian(info, 12, 4); // data bytes
    appendLittleEndian(info, 2835, 4);
    appendLittleEndian(info, 2835, 4);
    appendLittleEndian(info, 1, 4); // colours used
    appendLittleEndian(info, 1, 4);
    const std::string palette("\x00\x00\xFF\x00", 4);
    const std::string data("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 12);
    std::string bmp = "BM";
    appendLittleEndian(bmp, static_cast<uint32_t>(14 + info.size() + palette.size() + data.size()), 4);
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, static_cast<uint32_t>(14 + info.size() + palette.size()), 4);
    return bmp + info + palette + data;
}

// A black PNG of `width` × `height` pixels, one bit a pixel, deflated: 20000 × 20000 pixels
// take some 50 KB.
inline std::string pngOfZeros(uint32_t width, uint32_t height)
{
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        appendBigEndian(out, static_cast<uint32_t>(data.size()));
        const std::string typed = type + data;
        out += typed;
        appendBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, no interlace
    // The rows (a filter byte and width / 8 bytes each), deflated a row at a time.
    const std::vector<Bytef> row((width + 7) / 8 + 1, 0);
    std::string compressed(1 << 16, '\0');
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string idat;
    for (uint32_t y = 0; y <= height; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
            stream.avail_out = static_cast<uInt>(compressed.size());
            deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
            idat.append(compressed.data(), compressed.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    std::string png("\x89PNG\r\n\x1A\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

// An SVG picture, as a server may send one under a ".png" name.
inline std::string svgPicture(int width, int height)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height)
        + "\"><rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>";
}

}
