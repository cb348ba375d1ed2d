// Pixels that a screen copy may write into: row-major Color values (&H00BBGGRR).
#pragma once

#include <cstdint>

namespace zephalin::platform {

struct Surface {
    std::int32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

}  // namespace zephalin::platform
