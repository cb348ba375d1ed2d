/*
 * Prints one prefixed stderr line, by explicit length since a string_view need not end in NUL.
 */
#include "platform/system.h"

#include <cstdio>

namespace zephalin::platform {

void System::report(std::string_view message) {
    std::fprintf(stderr, "zephalin: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace zephalin::platform
