// Writes the program's icon: four 6 x 6 squares (red, green / blue, yellow) on a 16 x 16
// grid, inside a one-pixel transparent margin, two transparent pixels apart. OUTPUT.ico is that
// grid in 24-bit colour with a transparency mask; OUTPUT.svg the same squares, to scale to any
// size. Built and run on the build machine: make_icon OUTPUT.ico|OUTPUT.svg
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSide = 16;
constexpr int kMargin = 1;
constexpr int kSquare = 6;
constexpr int kGap = 2;

struct Rgb {
    std::uint8_t r, g, b;
};

// The colour at (x, y), y from the top; nothing where the icon is transparent.
bool pixel(int x, int y, Rgb& color) {
    static constexpr std::array<std::array<Rgb, 2>, 2> kColors{
        {{{{255, 0, 0}, {0, 255, 0}}}, {{{0, 0, 255}, {255, 255, 0}}}}};
    const auto square = [](int v, int& index) {
        for (index = 0; index < 2; ++index) {
            const int start = kMargin + index * (kSquare + kGap);
            if (v >= start && v < start + kSquare) return true;
        }
        return false;
    };
    int column = 0;
    int row = 0;
    if (!square(x, column) || !square(y, row)) return false;
    color = kColors[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    return true;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Whole squares, so that the edges fall on pixel boundaries at every multiple of 16 pixels.
std::string svg_file() {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kSide) +
                      "\" height=\"" + std::to_string(kSide) + "\" viewBox=\"0 0 " +
                      std::to_string(kSide) + " " + std::to_string(kSide) + "\">\n";
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const int left = kMargin + column * (kSquare + kGap);
            const int top = kMargin + row * (kSquare + kGap);
            Rgb color{};
            pixel(left, top, color);
            char fill[8];
            std::snprintf(fill, sizeof fill, "#%02x%02x%02x", color.r, color.g, color.b);
            out += "  <rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) +
                   "\" width=\"" + std::to_string(kSquare) + "\" height=\"" +
                   std::to_string(kSquare) + "\" fill=\"" + fill + "\"/>\n";
        }
    }
    return out + "</svg>\n";
}

std::vector<std::uint8_t> icon_file() {
    constexpr unsigned kHeaderBytes = 40;
    constexpr unsigned kColorRowBytes = kSide * 3;  // already a multiple of 4
    constexpr unsigned kMaskRowBytes = (kSide + 31) / 32 * 4;
    constexpr unsigned kImageBytes = kHeaderBytes + kSide * (kColorRowBytes + kMaskRowBytes);
    constexpr unsigned kDirectoryBytes = 6 + 16;

    std::vector<std::uint8_t> out;
    // The icon directory with its one entry.
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, 1);  // one image
    out.push_back(kSide);
    out.push_back(kSide);
    out.push_back(0);  // not a palette image
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 24);  // bits per pixel
    put32(out, kImageBytes);
    put32(out, kDirectoryBytes);

    // The image: a bitmap header whose height counts the colour and the mask bitmaps.
    put32(out, kHeaderBytes);
    put32(out, kSide);
    put32(out, 2 * kSide);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // uncompressed
    put32(out, kSide * (kColorRowBytes + kMaskRowBytes));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    // Rows run from the bottom up; transparent pixels are black in the colour bitmap.
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            Rgb color{0, 0, 0};
            pixel(x, y, color);
            out.push_back(color.b);
            out.push_back(color.g);
            out.push_back(color.r);
        }
    }
    for (int y = kSide - 1; y >= 0; --y) {
        std::array<std::uint8_t, kMaskRowBytes> row{};
        for (int x = 0; x < kSide; ++x) {
            Rgb color{};
            if (!pixel(x, y, color))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view output = argc == 2 ? argv[1] : "";
    const bool svg = output.ends_with(".svg");
    if (!svg && !output.ends_with(".ico")) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico|OUTPUT.svg\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (svg) {
        const std::string text = svg_file();
        bytes.assign(text.begin(), text.end());
    } else {
        bytes = icon_file();
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
