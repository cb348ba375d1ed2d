// <windows.h> for the files that also see platform/services.h, whose names are the Win32
// ones (HWND_TOPMOST, SRCCOPY, GetPrivateProfileString...). That header is read first, before
// those names become macros, and the two macros that would rename its member functions (to
// ...StringW) are dropped. After this header, write the Win32 constants unqualified.
#pragma once

// clang-format off
#include "platform/services.h"
#include <windows.h>
// clang-format on

#undef GetPrivateProfileString
#undef WritePrivateProfileString
