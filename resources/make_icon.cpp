// Writes the program's icon: four 6 x 6 squares (red, green / blue, yellow) on a 16 x 16
// grid, inside a one-pixel transparent margin, two transparent pixels apart. OUTPUT.ico holds
// that design at 16, 20, 24, 32, 48 and 256 pixels, the grid's edges rounded to whole pixels;
// up to 48 in 24-bit colour with a transparency mask, 256 as a PNG, as Windows takes them.
// OUTPUT.svg is the same squares, to scale to any size. Built and run on the build machine:
// make_icon OUTPUT.ico|OUTPUT.svg
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kGrid = 16;
constexpr int kMargin = 1;
constexpr int kSquare = 6;
constexpr int kGap = 2;
constexpr std::array kSides{16, 20, 24, 32, 48, 256};
constexpr int kLargestBitmap = 48;

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
};

// A grid line's place at `side` pixels, half a pixel going to the even one, so that the
// margins and squares stay alike on both sides.
int edge(int grid_line, int side) {
    const int scaled = grid_line * side;
    const int floor = scaled / kGrid;
    const int twice_rest = 2 * (scaled % kGrid);
    if (twice_rest < kGrid || (twice_rest == kGrid && floor % 2 == 0)) return floor;
    return floor + 1;
}

// Which square (0 or 1) covers pixel v along one axis; -1 for none.
int square_at(int v, int side) {
    for (int index = 0; index < 2; ++index) {
        const int start = kMargin + index * (kSquare + kGap);
        if (v >= edge(start, side) && v < edge(start + kSquare, side)) return index;
    }
    return -1;
}

// The colour at (x, y) of the icon `side` pixels wide, y from the top; nothing where it is
// transparent.
bool pixel(int x, int y, int side, Rgb& color) {
    static constexpr std::array<std::array<Rgb, 2>, 2> kColors{
        {{{{255, 0, 0}, {0, 255, 0}}}, {{{0, 0, 255}, {255, 255, 0}}}}};
    const int column = square_at(x, side);
    const int row = square_at(y, side);
    if (column < 0 || row < 0) return false;
    color = kColors[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    return true;
}

void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put32_big_endian(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Whole squares, so that the edges fall on pixel boundaries at every multiple of 16 pixels.
std::string svg_file() {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kGrid) +
                      "\" height=\"" + std::to_string(kGrid) + "\" viewBox=\"0 0 " +
                      std::to_string(kGrid) + " " + std::to_string(kGrid) + "\">\n";
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const int left = kMargin + column * (kSquare + kGap);
            const int top = kMargin + row * (kSquare + kGap);
            Rgb color{};
            pixel(left, top, kGrid, color);
            char fill[8];
            std::snprintf(fill, sizeof fill, "#%02x%02x%02x", color.r, color.g, color.b);
            out += "  <rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) +
                   "\" width=\"" + std::to_string(kSquare) + "\" height=\"" +
                   std::to_string(kSquare) + "\" fill=\"" + fill + "\"/>\n";
        }
    }
    return out + "</svg>\n";
}

// A bitmap header whose height counts the colour and the mask bitmaps, then both, bottom up;
// transparent pixels are black in the colour bitmap.
Bytes bitmap_image(int side) {
    const auto n = static_cast<unsigned>(side);
    const unsigned color_row = (n * 3 + 3) / 4 * 4;
    const unsigned mask_row = (n + 31) / 32 * 4;
    Bytes out;
    put32(out, 40);
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // uncompressed
    put32(out, n * (color_row + mask_row));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        Bytes row(color_row, 0);
        for (int x = 0; x < side; ++x) {
            Rgb color{0, 0, 0};
            pixel(x, y, side, color);
            const auto at = static_cast<std::size_t>(x) * 3;
            row[at] = color.b;
            row[at + 1] = color.g;
            row[at + 2] = color.r;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = side - 1; y >= 0; --y) {
        Bytes row(mask_row, 0);
        for (int x = 0; x < side; ++x) {
            Rgb color{};
            if (!pixel(x, y, side, color))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void put_chunk(Bytes& png, std::string_view type, const Bytes& data) {
    put32_big_endian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    put32_big_endian(png, crc32(png, start));
}

// zlib's framing around deflate's stored blocks: nothing compressed, nothing to get wrong.
Bytes stored_zlib(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    constexpr std::size_t kBlock = 65535;
    for (std::size_t at = 0; at < raw.size(); at += kBlock) {
        const std::size_t length = std::min(kBlock, raw.size() - at);
        out.push_back(at + length == raw.size() ? 1 : 0);
        put16(out, static_cast<unsigned>(length));
        put16(out, static_cast<unsigned>(~length & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32_big_endian(out, b << 16 | a);
    return out;
}

// Four bits a pixel into a palette whose first entry is transparent.
Bytes png_image(int side) {
    static constexpr std::array<Rgb, 5> kPalette{
        {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32_big_endian(header, static_cast<std::uint32_t>(side));
    put32_big_endian(header, static_cast<std::uint32_t>(side));
    // 4 bits a pixel, a palette, deflate, the standard filters, no interlace.
    for (const int byte : {4, 3, 0, 0, 0}) header.push_back(static_cast<std::uint8_t>(byte));
    put_chunk(png, "IHDR", header);
    Bytes palette;
    for (const Rgb& color : kPalette)
        for (const std::uint8_t byte : {color.r, color.g, color.b}) palette.push_back(byte);
    put_chunk(png, "PLTE", palette);
    put_chunk(png, "tRNS", Bytes{0});
    Bytes raw;
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < side; x += 2) {
            std::uint8_t two = 0;
            for (int half = 0; half < 2; ++half) {
                Rgb color{};
                std::uint8_t index = 0;
                if (pixel(x + half, y, side, color))
                    for (std::uint8_t i = 1; i < kPalette.size(); ++i)
                        if (kPalette[i].r == color.r && kPalette[i].g == color.g &&
                            kPalette[i].b == color.b)
                            index = i;
                two = static_cast<std::uint8_t>(two | index << (half == 0 ? 4 : 0));
            }
            raw.push_back(two);
        }
    }
    put_chunk(png, "IDAT", stored_zlib(raw));
    put_chunk(png, "IEND", {});
    return png;
}

Bytes icon_file() {
    std::vector<Bytes> images;
    for (const int side : kSides)
        images.push_back(side <= kLargestBitmap ? bitmap_image(side) : png_image(side));
    Bytes out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(images.size()));
    auto offset = static_cast<unsigned>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto side = static_cast<std::uint8_t>(kSides[i] % 256);  // 0 stands for 256
        for (const std::uint8_t byte : {side, side, std::uint8_t{0}, std::uint8_t{0}})
            out.push_back(byte);  // no palette of its own
        put16(out, 1);            // planes
        put16(out, kSides[i] <= kLargestBitmap ? 24 : 4);
        put32(out, static_cast<unsigned>(images[i].size()));
        put32(out, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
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
    Bytes bytes;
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
