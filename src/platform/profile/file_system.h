// What the profile engine asks of the system: a clock, a file's identity, its bytes, and its
// atomic replacement. The system's own files are the durable file layer's
// (platform/durable_file.h); tests put their own in front of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/durable_file.h"

namespace zephalin::profile {

using durable::Change;
using durable::Found;
using durable::Identity;
using durable::Pieces;
using durable::Rewritten;
using durable::temp_name_length;
using durable::usable_path;

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual std::int64_t now_ns() = 0;
    virtual Found stat(std::string_view path, Identity& id) = 0;
    virtual Found load(std::string_view path, Identity& id, const Pieces& pieces) = 0;
    virtual Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                              Identity& written) = 0;
};

// The system's own files, through the durable file layer, with its rules.
FileSystem& system_files();

}  // namespace zephalin::profile
