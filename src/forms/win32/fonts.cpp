// The window's font: the form's first installed face, at its size and the window's dpi.
#include "forms/win32/backend_impl.h"

#include <cmath>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "forms/font_fit.h"

namespace zephalin::forms::win32 {

namespace {

// Being called at all is the answer: EnumFontFamiliesExW calls this only for a font that matches,
// and found carries the address of font_installed's flag.
int CALLBACK note_font(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration at the first match.
    return 0;
}

bool font_installed(const wchar_t* face) {
    LOGFONTW query{};
    // Matches the face whatever character sets it has, so one without Japanese still counts as
    // installed.
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    if (const HDC screen = GetDC(nullptr)) {
        EnumFontFamiliesExW(screen, &query, note_font, reinterpret_cast<LPARAM>(&found), 0);
        ReleaseDC(nullptr, screen);
    }
    return found;
}

// The form's first face that is installed; nothing when none is.
std::optional<std::wstring> installed_face(const Form& form) {
    for (const std::string& name : form.FontNames.get()) {
        std::wstring face = wide(name);
        if (font_installed(face.c_str())) return face;
    }
    return std::nullopt;
}

HFONT make_font(const std::wstring& face, double points, UINT dpi) {
    LOGFONTW font{};
    // Negative asks for the height of the characters without internal leading, not of the whole
    // cell: 9 points at 96 dpi give 9 * 96 / 72 = 12, so -12.
    font.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

bool caption_fits(HFONT font, const std::wstring& caption, int room) {
    const HDC screen = GetDC(nullptr);
    if (!screen) return true;
    const HGDIOBJ old = SelectObject(screen, font);
    SIZE extent{};
    const bool measured = GetTextExtentPoint32W(screen, caption.c_str(),
                                                static_cast<int>(caption.size()), &extent) != 0;
    // The caller deletes the trial font next, and a font must not be deleted while a device
    // context has it selected.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // A failed measurement counts as a fit, so it never shrinks the text.
    return !measured || extent.cx <= room;
}

}  // namespace

// Without any of the form's faces, the font mapper's choice for the Japanese character set,
// made small enough for the form's widest caption: the label's border takes a pixel each side.
HFONT create_font(const Form& form, UINT dpi) {
    if (const std::optional<std::wstring> face = installed_face(form))
        return make_font(*face, form.FontSize, dpi);
    const std::vector<std::string>& names = form.FontNames.get();
    // Though not installed, the first name still goes to the mapper as a hint, beside the
    // character set and pitch.
    const std::wstring face = names.empty() ? std::wstring() : wide(names.front());
    if (form.FontFitWidth <= 0) return make_font(face, form.FontSize, dpi);
    const std::wstring caption = wide(form.FontFitCaption);
    const int room = caption_room(form.FontFitWidth, twips_per_pixel(dpi));
    // Each size tried is measured with a real font at the window's dpi, deleted before the next.
    const double points = fitted_font_size(form.FontSize, [&](double size) {
        const HFONT trial = make_font(face, size, dpi);
        const bool fits = !trial || caption_fits(trial, caption, room);
        if (trial) DeleteObject(trial);
        return fits;
    });
    return make_font(face, points, dpi);
}

void Backend::Impl::apply_font() {
    // Controls keep the handle WM_SETFONT gives them without copying the font, so the old one must
    // outlive the loop below.
    const HFONT old_font = font;
    font = create_font(form, scale.dpi);
    font_height = full_height(font);
    for (const auto& [control, hwnd] : natives) {
        if (control != &form) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (old_font) {
        // paint hands the font to this buffer, which must let go of it before it is deleted.
        buffer.forget(old_font);
        DeleteObject(old_font);
    }
}

}  // namespace zephalin::forms::win32
