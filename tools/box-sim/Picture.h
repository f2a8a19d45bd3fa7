#pragma once
// Generated pictures for the content server: channel logos, app tiles and the promo image.
// A small RGBA canvas with rectangles, gradients and a 5x7 block font, written out as PNG.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boxsim {

struct Colour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Picture {
public:
    Picture(int width, int height);

    void fillRect(int x, int y, int width, int height, Colour colour);
    void fillRoundedRect(int x, int y, int width, int height, int radius, Colour colour);
    void verticalGradient(Colour top, Colour bottom);
    // Draws text in capitals of the block font, centred on (centreX, centreY), each font pixel
    // `scale` pixels wide. Polish letters are drawn as their base letters; others are skipped.
    void drawText(std::string_view text, int centreX, int centreY, int scale, Colour colour);
    // The largest scale at which text fits in the given box.
    static int fittingScale(std::string_view text, int width, int height);

    std::string png() const;

private:
    int m_width, m_height;
    std::vector<uint8_t> m_pixels; // RGBA rows
};

// A colour of its own for every name: hue from a hash, fixed saturation and lightness.
Colour colourFor(std::string_view name);

// The pictures the content server serves.
std::string logoPicture(std::string_view channelName);
std::string tilePicture(std::string_view appName, int width, int height);
std::string promoPicture(std::string_view title);

} // namespace boxsim
