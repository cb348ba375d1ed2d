/*
 * Makes and recognises the names of temporary files, and reads a small file whole only when the
 * user running the program owns it.
 */
#include "platform/durable_file.h"

#include "platform/durable_half.h"
#include "platform/text.h"

namespace zephalin::durable {

std::string temporary_suffix(std::uint64_t process_id) {
    return std::string(kTempMark) + text::random_name(kTempSuffix, process_id);
}

Found read_own(std::string_view path, std::string& bytes, std::size_t max_bytes) {
    Identity id;
    bytes.clear();
    bool too_long = false;
    bool own = false;
    const Found found = read_owned(
        path, id,
        [&](std::string_view piece) {
            // Once one piece overflows, the flag stays set, so a shorter later piece is not
            // appended after a gap.
            too_long = too_long || bytes.size() + piece.size() > max_bytes;
            if (!too_long) bytes += piece;
        },
        own);
    if (found != Found::kFile || (own && !too_long)) return found;
    // Another owner's file or one over the limit gives kError and no bytes: with max_bytes 512,
    // 512 pass and 513 do not.
    bytes.clear();
    return Found::kError;
}

bool is_temporary_name(std::string_view name) {
    if (name.size() < 2 + kTempMark.size() + kTempSuffix || name.front() != '.') return false;
    const std::string_view random = name.substr(name.size() - kTempSuffix);
    const std::string_view mark = name.substr(name.size() - kTempSuffix - kTempMark.size());
    return mark.starts_with(kTempMark) &&
           random.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") ==
               std::string_view::npos;
}

}  // namespace zephalin::durable
