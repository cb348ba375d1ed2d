// The window's font: the form's first installed face, at its size and the window's dpi.
#include "forms/win32/backend_impl.h"

#include <cmath>
#include <cwchar>
#include <vector>

namespace zephalin::forms::win32 {

namespace {

int CALLBACK note_font(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool font_installed(const wchar_t* face) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    if (const HDC screen = GetDC(nullptr)) {
        EnumFontFamiliesExW(screen, &query, note_font, reinterpret_cast<LPARAM>(&found), 0);
        ReleaseDC(nullptr, screen);
    }
    return found;
}

// The form's first face that is installed; else its first, which the font mapper replaces by
// its choice for the Japanese character set.
std::wstring font_face(const Form& form) {
    const std::vector<std::string>& names = form.FontNames.get();
    for (const std::string& name : names) {
        std::wstring face = wide(name);
        if (font_installed(face.c_str())) return face;
    }
    return names.empty() ? std::wstring() : wide(names.front());
}

}  // namespace

HFONT create_font(const Form& form, UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(form.FontSize * dpi / 72.0));
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcsncpy(font.lfFaceName, font_face(form).c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

void Backend::Impl::apply_font() {
    const HFONT old_font = font;
    font = create_font(form, scale.dpi);
    for (const auto& [control, hwnd] : natives) {
        if (control != &form) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (old_font) DeleteObject(old_font);
}

}  // namespace zephalin::forms::win32
