// The screen-cast portal's restore token, kept in a file of its own that only the user may read:
// whoever holds it can share the screen without a dialog.
#pragma once

#include <string>

namespace zephalin::wayland {

inline constexpr const char* kRestoreTokenFile = "ScreenCast.token";

// The token in the file, or empty when there is none, it cannot be read, or it is not a regular
// file of the user's own (a FIFO there is never waited on).
std::string read_restore_token(const std::string& path);
// Replaces the file whole (mode 0600) or leaves it as it was; false then.
bool write_restore_token(const std::string& path, const std::string& token);

}  // namespace zephalin::wayland
