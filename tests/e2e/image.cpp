/*
 * Turns geometry and colours into text for test messages and keeps an image's pixels in one
 * row-by-row vector. Reads and writes of a pixel both pass through index(), which reports a point
 * outside the image before it can become a subscript. The operators build on each other: a
 * rectangle prints its size with the Size operator, and hex() reuses the Rgb one.
 */
#include "tests/e2e/image.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "tests/e2e/polling.h"

namespace zephalin::e2e {

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, Point p) {
    return out << "(" << p.x << "," << p.y << ")";
}

std::ostream& operator<<(std::ostream& out, Size s) {
    return out << s.width << "x" << s.height;
}

std::ostream& operator<<(std::ostream& out, Rect r) {
    return out << r.size() << "+" << r.x << "+" << r.y;
}

std::ostream& operator<<(std::ostream& out, Rgb c) {
    // A stream of its own keeps the hex base and the zero fill from sticking to out. Rgb{200, 30,
    // 40} prints as #c81e28.
    std::ostringstream text;
    text << "#" << std::hex << std::setfill('0') << std::setw(2) << int{c.r} << std::setw(2)
         << int{c.g} << std::setw(2) << int{c.b};
    return out << text.str();
}

std::string hex(Rgb c) {
    std::ostringstream text;
    text << c;
    return text.str();
}

Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

std::size_t Image::index(Point p) const {
    if (!contains(p)) {
        std::ostringstream text;
        text << "pixel " << p << " outside an image of " << Size{width_, height_};
        fail(text.str());
    }
    return static_cast<std::size_t>(p.y) * width_ + p.x;
}

bool Image::uniform() const {
    // With no pixels all_of is true without calling the lambda, so front() is not reached on an
    // empty vector.
    return std::ranges::all_of(pixels_, [&](Rgb c) { return c == pixels_.front(); });
}

void Image::save_ppm(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width_ << " " << height_ << "\n255\n";
    // A uint8_t is inserted as a character, which gives the raw bytes P6 needs.
    for (Rgb c : pixels_) out << c.r << c.g << c.b;
}

}  // namespace zephalin::e2e
