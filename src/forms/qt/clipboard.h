// The CLIPBOARD selection, which Qt keeps and serves to other clients while the program runs.
#pragma once

#include <string_view>

#include "forms/form.h"

namespace zephalin::qt {

class QtClipboard final : public forms::Clipboard {
  public:
    void Clear() override;
    bool SetText(std::string_view text) override;
};

}  // namespace zephalin::qt
