// The floor under the Windows product: a plain Win32 window of the program's inner size at
// 96 dpi (182 × 526), filled with one colour (argv[1], "#rrggbb") and nothing else. With
// --text it also shows one line of text in the program's font, so that fonts are loaded as
// the program must. With --sample it reads the pixel under the pointer ten times a second through
// the screen's drawing context (the pointer, the context, one pixel, no more): the floor under the
// tick.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

COLORREF g_fill = RGB(0x3A, 0x7B, 0xD5);
bool g_sample = false;
HFONT g_font = nullptr;
volatile COLORREF g_sampled = 0;

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            const HBRUSH brush = CreateSolidBrush(g_fill);
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            if (g_font) {
                const HGDIOBJ old = SelectObject(dc, g_font);
                SetBkMode(dc, TRANSPARENT);
                RECT line{4, 40, 177, 57};
                DrawTextW(dc, L"rgb(58,123,213)", -1, &line, DT_LEFT | DT_SINGLELINE);
                SelectObject(dc, old);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER: {
            POINT point{};
            GetCursorPos(&point);
            const HDC screen = GetDC(nullptr);
            g_sampled = GetPixel(screen, point.x, point.y);
            ReleaseDC(nullptr, screen);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    for (int i = 1; i < __argc; ++i) {
        const wchar_t* argument = __wargv[i];
        if (std::wcscmp(argument, L"--sample") == 0) {
            g_sample = true;
        } else if (std::wcscmp(argument, L"--text") == 0) {
            g_font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 FIXED_PITCH | FF_MODERN, L"ＭＳ ゴシック");
        } else if (argument[0] == L'#') {
            const unsigned long rgb = std::wcstoul(argument + 1, nullptr, 16);
            g_fill = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        }
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = on_message;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.lpszClassName = L"BareWin32Window";
    RegisterClassW(&window_class);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, 182, 526};
    AdjustWindowRect(&frame, style, FALSE);
    const HWND window = CreateWindowExW(
        0, window_class.lpszClassName, L"Bare Win32 window", style, CW_USEDEFAULT, CW_USEDEFAULT,
        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    if (g_sample) SetTimer(window, 1, 100, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
