/*
 * Reads and writes the one-line restore token file through the durable file helpers.
 */
#include "platform/wayland/restore_token.h"

#include "platform/durable_file.h"

namespace zephalin::wayland {

namespace {

// A token is a UUID; anything much longer is not one of the portal's.
constexpr std::size_t kMaxTokenFile = 4096;

}  // namespace

// An empty result stands for every kind of failure, so callers cannot tell a missing file from an
// unreadable one.
std::string read_restore_token(const std::string& path) {
    std::string token;
    if (durable::read_own(path, token, kMaxTokenFile) != durable::Found::kFile) return {};
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

bool write_restore_token(const std::string& path, const std::string& token) {
    std::string updated;
    durable::Identity written;
    const durable::Rewritten result = durable::rewrite(path,
                                                       [&](const std::string&, std::string& bytes) {
                                                           // The old content is ignored; the line end added
                                                           // here is stripped again by read_restore_token().
                                                           bytes = token + "\n";
                                                           return true;
                                                       },
                                                       updated, written, {.private_file = true});
    // Any result other than kFailed counts as success.
    return result != durable::Rewritten::kFailed;
}

}  // namespace zephalin::wayland
