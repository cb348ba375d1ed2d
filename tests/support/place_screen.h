// A screen for unit tests whose every pixel tells its place, with one window under the pointer;
// it keeps the copies it was asked for.
#pragma once

#include <optional>
#include <vector>

#include "platform/screen.h"

namespace zephalin::testing {

class PlaceScreen final : public platform::Screen {
  public:
    static constexpr platform::Hwnd kDesktop = 1;
    platform::Point at{150, 260};
    platform::Hwnd under = 7;
    std::optional<platform::Rect> under_rect = platform::Rect{100, 200, 300, 400};
    std::vector<platform::BlitArea> copies;

    bool pointer(platform::Point& point) override {
        point = at;
        return true;
    }
    platform::Hwnd window_at(platform::Point) override { return under; }
    bool window_rect(platform::Hwnd window, platform::Rect& rect) override {
        if (window != under || !under_rect) return false;
        rect = *under_rect;
        return true;
    }
    platform::Hwnd desktop() override { return kDesktop; }
    platform::Color pixel(platform::Point point) override { return point.x << 12 | point.y; }
    bool copy(platform::Surface, const platform::BlitArea& request) override {
        copies.push_back(request);
        return true;
    }
};

}  // namespace zephalin::testing
