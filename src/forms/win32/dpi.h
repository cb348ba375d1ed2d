// Per-monitor DPI support, with the calls loaded at run time so that systems (and Wine
// versions) without them still run the program at 96 dpi.
#pragma once

#include "platform/win32/win32_api.h"

namespace zephalin::forms::win32::dpi {

// Declares the process per-monitor DPI aware (v2), or system aware where v2 is unknown.
void enable_per_monitor_awareness();

UINT of_window(HWND window);
UINT of_system();
void adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi);
int system_metric(int index, UINT dpi);

}  // namespace zephalin::forms::win32::dpi
