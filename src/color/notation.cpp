// A colour as the four texts of the colour panel, and a readable text colour for it.
#include <array>
#include <charconv>
#include <cmath>

#include "app/Form_Zephalin.h"
#include "common/Module_Common.h"
#include "common/program_path.h"

namespace zephalin {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kNameTable = platform::kNameTableFile;

// A notation is built on the stack: the tags keep their storage from tick to tick, so a
// preparation allocates nothing for them.
class Text {
  public:
    Text& operator<<(std::string_view part) {
        for (char c : part) *this << c;
        return *this;
    }
    Text& operator<<(char c) {
        if (length_ < buffer_.size()) buffer_[length_++] = c;
        return *this;
    }
    Text& operator<<(int number) { return *this << static_cast<long long>(number); }
    Text& operator<<(long long number) {
        const auto result =
            std::to_chars(buffer_.data() + length_, buffer_.data() + buffer_.size(), number);
        length_ = static_cast<std::size_t>(result.ptr - buffer_.data());
        return *this;
    }
    // "a,b,c", each number followed by its unit.
    Text& triple(int a, int b, int c, std::string_view unit) {
        return *this << a << unit << ',' << b << unit << ',' << c << unit;
    }
    std::string_view view() const noexcept { return {buffer_.data(), length_}; }

  private:
    std::array<char, 64> buffer_{};
    std::size_t length_ = 0;
};

int percent(int byte) {
    return static_cast<int>(std::nearbyint(100.0 * byte / 255.0));
}

}  // namespace

void Form_Zephalin::Prepare_Color(forms::Color color) {
    // The same colour, notation and name table as last time: the tags hold its texts already.
    const Preparation preparation{
        color, Check_Header.Value != 0,
        platform_.file_version(ProgramPath(platform_, kNameTable).view())};
    if (prepared_ == preparation) return;
    prepared_ = preparation;

    const int r = forms::red_of(color);
    const int g = forms::green_of(color);
    const int b = forms::blue_of(color);
    const char hex[] = {kHexDigits[r >> 4],  kHexDigits[r & 0xF], kHexDigits[g >> 4],
                        kHexDigits[g & 0xF], kHexDigits[b >> 4],  kHexDigits[b & 0xF]};
    const std::string_view rrggbb(hex, sizeof hex);

    Text key;
    key << '#' << rrggbb;
    const std::string name =
        Module_Common::Read_Ini(platform_, "ColorName", key.view(), kNameTable, 1024);

    Tag = (Text() << color).view();

    Text row0;
    if (Check_Header.Value != 0) row0 << '#';
    Label_Color(0).Tag = (row0 << rrggbb).view();

    Text row1;
    if (Check_Header.Value != 0) row1 << "rgb(";
    row1.triple(r, g, b, "");
    if (Check_Header.Value != 0) row1 << ')';
    Label_Color(1).Tag = row1.view();

    Text row2;
    if (Check_Header.Value != 0) row2 << "rgb(";
    row2.triple(percent(r), percent(g), percent(b), "%");
    if (Check_Header.Value != 0) row2 << ')';
    Label_Color(2).Tag = row2.view();

    Label_Color(3).Tag = name;
}

forms::Color Form_Zephalin::Contrast_Color(forms::Color color) {
    const int sum = forms::red_of(color) + forms::green_of(color) + forms::blue_of(color);
    return sum >= 384 ? forms::kBlack : forms::kWhite;
}

}  // namespace zephalin
