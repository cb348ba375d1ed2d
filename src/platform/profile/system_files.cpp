/*
 * Supplies file access by passing each call straight to the durable functions; the adapter holds
 * no state of its own, so one shared instance serves every caller.
 */
#include "platform/profile/file_system.h"

namespace zephalin::profile {

namespace {

class DurableFiles final : public FileSystem {
  public:
    std::int64_t now_ns() override { return durable::now_ns(); }
    Found stat(std::string_view path, Identity& id) override { return durable::stat(path, id); }
    Found load(std::string_view path, Identity& id, const Pieces& pieces) override {
        return durable::read(path, id, pieces);
    }
    Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                      Identity& written) override {
        return durable::rewrite(path, change, updated, written);
    }
};

}  // namespace

// The object is built on the first call, and the reference stays valid until static objects are
// destroyed at exit.
FileSystem& system_files() {
    static DurableFiles files;
    return files;
}

}  // namespace zephalin::profile
