/*
 * Makes the tail of a temporary file's name and recognises such names by their shape alone.
 */
#include "platform/durable_file.h"
#include "platform/text.h"

namespace zephalin::durable {

std::string temporary_suffix(std::uint64_t process_id) {
    return std::string(kTempMark) + text::random_name(kTempSuffix, process_id);
}

bool is_temporary_name(std::string_view name) {
    // At least 17 bytes: dot, one stem byte, 5 of mark, 10 random; this keeps the subtractions
    // below from wrapping.
    if (name.size() < 2 + kTempMark.size() + kTempSuffix || name.front() != '.') return false;
    const std::string_view random = name.substr(name.size() - kTempSuffix);
    const std::string_view mark = name.substr(name.size() - kTempSuffix - kTempMark.size());
    return mark.starts_with(kTempMark) &&
           random.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") ==
               std::string_view::npos;
}

}  // namespace zephalin::durable
