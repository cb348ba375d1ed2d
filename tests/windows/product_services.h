// The Windows product's services, put together as the program puts them.
#pragma once

#include "platform/composed_services.h"
#include "platform/file_services.h"
#include "platform/win32/win32_system.h"

namespace zephalin::testing {

struct ProductServices {
    platform::win32::Win32System system;
    platform::FileServices files{platform::win32::data_places(), platform::win32::read_as_windows};
    platform::ComposedServices services{system, system.keys(), system, files};
};

}  // namespace zephalin::testing
