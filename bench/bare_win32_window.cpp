// The floor under the Windows product: a plain Win32 window of the program's inner size at
// 96 dpi (182 × 526), filled with one colour (argv[1], "#rrggbb") and nothing else. With
// --text it also shows one line of text in the program's font, so that fonts are loaded as
// the program must. With --sample it reads the pixel under the pointer ten times a second through
// the screen's drawing context (the pointer, the context, one pixel, no more): the floor under the
// tick. With --controls it also has as many native children as the program has controls (60
// STATIC and BUTTON windows), and with --sample shows each new colour in four of them, as text
// on that colour: the floor under a tick that changes the rows.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

COLORREF g_fill = RGB(0x3A, 0x7B, 0xD5);
bool g_sample = false;
HFONT g_font = nullptr;
volatile COLORREF g_sampled = 0;
bool g_controls = false;
std::array<HWND, 4> g_rows{};
HBRUSH g_row_brush = nullptr;

// Rows and buttons at the top, swatches below the fill's centre (91, 263), which stays bare for
// the probe to see.
void create_controls(HWND window, HINSTANCE instance) {
    const auto child = [&](const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y,
                           int width, int height) {
        return CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                               window, nullptr, instance, nullptr);
    };
    for (int row = 0; row < 4; ++row) {
        g_rows[static_cast<std::size_t>(row)] =
            child(L"STATIC", L"", SS_CENTER | WS_BORDER, 4, 20 + 17 * row, 140, 17);
        child(L"BUTTON", L"Copy", BS_PUSHBUTTON, 146, 20 + 17 * row, 32, 17);
    }
    for (int i = 0; i < 32; ++i)
        child(L"STATIC", L"x", SS_CENTER | WS_BORDER, 4 + 22 * (i % 8), 300 + 22 * (i / 8), 21, 21);
    for (int i = 0; i < 3; ++i)
        child(L"BUTTON", L"x2", BS_AUTORADIOBUTTON, 4 + 40 * i, 400, 38, 17);
    for (int i = 0; i < 17; ++i)
        child(i % 2 ? L"BUTTON" : L"STATIC", L"-", i % 2 ? BS_AUTOCHECKBOX : SS_LEFT, 4 + 10 * i,
              440, 9, 17);
}

// The four texts the program's rows show, on the colour itself.
void show_in_rows(COLORREF color) {
    const unsigned r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    wchar_t texts[4][40];
    std::swprintf(texts[0], 40, L"#%02x%02x%02x", r, g, b);
    std::swprintf(texts[1], 40, L"rgb(%u,%u,%u)", r, g, b);
    std::swprintf(texts[2], 40, L"rgb(%u%%,%u%%,%u%%)", r * 100 / 255, g * 100 / 255,
                  b * 100 / 255);
    std::swprintf(texts[3], 40, L"未設定");
    if (g_row_brush) DeleteObject(g_row_brush);
    g_row_brush = CreateSolidBrush(color);
    for (std::size_t row = 0; row < g_rows.size(); ++row) SetWindowTextW(g_rows[row], texts[row]);
}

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
            const COLORREF sampled = GetPixel(screen, point.x, point.y);
            ReleaseDC(nullptr, screen);
            if (sampled == g_sampled || sampled == CLR_INVALID) return 0;
            g_sampled = sampled;
            if (g_controls) show_in_rows(sampled);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            if (g_row_brush && std::find(g_rows.begin(), g_rows.end(),
                                         reinterpret_cast<HWND>(lparam)) != g_rows.end()) {
                const HDC dc = reinterpret_cast<HDC>(wparam);
                SetBkColor(dc, g_sampled);
                const COLORREF c = g_sampled;
                const bool light = GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c) > 1275;
                SetTextColor(dc, light ? RGB(0, 0, 0) : RGB(255, 255, 255));
                return reinterpret_cast<LRESULT>(g_row_brush);
            }
            return DefWindowProcW(window, message, wparam, lparam);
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
        } else if (std::wcscmp(argument, L"--controls") == 0) {
            g_controls = true;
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
    if (g_controls) create_controls(window, instance);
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
