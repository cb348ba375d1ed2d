// The system clipboard, as plain Unicode text.
#pragma once

#include "platform/win32/win32_api.h"

#include "forms/form.h"

namespace zephalin::forms::win32 {

class Win32Clipboard final : public forms::Clipboard {
  public:
    void set_owner(HWND owner) noexcept { owner_ = owner; }

    void Clear() override;
    bool SetText(std::string_view text) override;

  private:
    bool open();
    HWND owner_ = nullptr;
};

}  // namespace zephalin::forms::win32
