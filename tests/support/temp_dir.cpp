/*
 * Makes a randomly named directory under the system's temporary one and removes the tree when the
 * object goes, unless keep() was called. The constructor leaves `path_` naming a directory that
 * exists, or throws, so the other methods use it unchecked.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace zephalin::testing {

TempDir::TempDir(std::string_view prefix) {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when no other test holds it.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() /
                               (std::string(prefix) + "-" + std::to_string(random()));
        // False means the name was already there, so only a directory made by this very call is
        // taken.
        if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("no temporary directory");
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's, hence the modifiable string.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    if (keep_) return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Give back the rights a test may have taken away, so that everything can go.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code ec;
    // Rights are given back before the iterator steps on, so a locked directory can be entered by
    // the time the walk descends into it. Error codes are used because a destructor must not
    // throw.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Changing a link's permissions would change its target, which may lie outside this tree.
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(std::string_view name) const {
    return std::filesystem::exists(file(name));
}

std::string TempDir::null_device() const {
#ifndef _WIN32
    std::string own = file("null");
    // A node left by an earlier call is used again, as mknod fails on an existing name.
    if (std::filesystem::exists(own) || ::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return own;
#endif
    return "/dev/null";
}

}  // namespace zephalin::testing
