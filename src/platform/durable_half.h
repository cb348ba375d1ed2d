// What the two halves of the durable file layer share. The order of a rewrite, which no OS
// changes: read what the write would replace, let the change make the new bytes, and replace
// the file only when they differ; each OS's half gives its own target type and the two steps
// that touch the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/durable_file.h"

namespace zephalin::durable {

template <class Target, Found (*open_for_write)(std::string_view, Target&, std::string&),
          bool (*replace_file)(const Target&, std::string_view, Identity&, WriteRule)>
Rewritten rewrite_with(std::string_view path, const Change& change, std::string& updated,
                       Identity& written, WriteRule rule) {
    if (!usable_path(path)) return Rewritten::kFailed;
    Target target;
    std::string old;
    const Found found = open_for_write(path, target, old);
    if (found == Found::kError) return Rewritten::kFailed;
    if (!change(old, updated)) return Rewritten::kFailed;
    if (found == Found::kFile && updated == old) return Rewritten::kUnchanged;
    return replace_file(target, updated, written, rule) ? Rewritten::kWritten : Rewritten::kFailed;
}

// As read, and whether the user running the program owns what was read.
Found read_owned(std::string_view path, Identity& id, const Pieces& pieces, bool& own);

}  // namespace zephalin::durable
