// Screen geometry and pixels as the tests compare them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace zephalin::e2e {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(Size, Size) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(Rect, Rect) = default;
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    // Halves round down: x 10 and width 17 give a centre at x 18.
    Point center() const { return {x + width / 2, y + height / 2}; }
    bool contains(Point p) const {
        // Left and top edges belong to the rectangle, right and bottom ones do not: a 4x4 one at
        // the origin holds (3,3) but not (4,3). A zero or negative size holds no point.
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    // The size shrinks by twice the margin, once for each side: 100x50 inset by 2 is 96x46. A
    // negative margin grows the rectangle.
    Rect inset(int by) const { return {x + by, y + by, width - 2 * by, height - 2 * by}; }
};

std::ostream& operator<<(std::ostream& out, Point p);
std::ostream& operator<<(std::ostream& out, Size s);
std::ostream& operator<<(std::ostream& out, Rect r);

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(Rgb, Rgb) = default;
    // The program's colours are written &H00BBGGRR: red in the low byte.
    static constexpr Rgb from_color_value(std::uint32_t value) {
        // The top byte is dropped. 0x000080FF gives red 0xff, green 0x80 and blue 0x00, which is
        // Rgb{255, 128, 0}.
        return {static_cast<std::uint8_t>(value & 0xff),
                static_cast<std::uint8_t>(value >> 8 & 0xff),
                static_cast<std::uint8_t>(value >> 16 & 0xff)};
    }
};

std::ostream& operator<<(std::ostream& out, Rgb c);  // #rrggbb
std::string hex(Rgb c);                              // the same, as a string

class Image {
  public:
    // An image made this way is 0x0 and contains no point, so at() and set() must wait until a
    // real one is assigned.
    Image() = default;
    Image(int width, int height, Rgb fill = {});
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(Point p) const { return pixels_[index(p)]; }
    void set(Point p, Rgb c) { pixels_[index(p)] = c; }
    bool contains(Point p) const { return Rect{0, 0, width_, height_}.contains(p); }
    bool uniform() const;  // one colour all over, as a window not painted yet
    void save_ppm(const std::filesystem::path& path) const;

  private:
    std::size_t index(Point p) const;
    int width_ = 0;
    int height_ = 0;
    // Row after row from the top, width_ * height_ entries; index() relies on this order.
    std::vector<Rgb> pixels_;
};

}  // namespace zephalin::e2e
