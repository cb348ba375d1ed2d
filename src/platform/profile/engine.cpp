// The cache of parsed files over the file layer.
#include <algorithm>

#include "platform/profile/encoding.h"
#include "platform/profile/lines.h"
#include "platform/profile/parser.h"
#include "platform/profile/profile_engine.h"
#include "platform/profile/table.h"

namespace zephalin::profile {

namespace {

// A file's time stamps come from a coarse clock (a few ms; a second or two on some file
// systems), so a second edit soon after the first may keep every stamp and the size. A file
// read while its newest stamp is that recent is "racy" (as git calls it): until a check made
// well after that stamp finds the bytes unchanged, every read compares the bytes as well.
constexpr std::int64_t kRecentNs = 100'000'000;          // fine stamps
constexpr std::int64_t kRecentCoarseNs = 2'000'000'000;  // stamps in whole seconds

// A stamp further ahead of the clock than that was not made by a write just now (it was set by
// hand, or came from a clock that runs ahead): comparing bytes until the clock reaches it would
// cost every read for as long, and any later write stamps the file anew all the same.
bool is_recent(const Identity& id, std::int64_t now_ns) {
    // The change time counts too: no one can set it back.
    const std::int64_t newest = std::max(id.modified_ns, id.changed_ns);
    const std::int64_t window = id.coarse ? kRecentCoarseNs : kRecentNs;
    return now_ns - newest < window && newest - now_ns < window;
}

}  // namespace

struct Engine::Cached {
    Cached(std::string_view path_, const Identity& id_, bool racy_, const Fingerprint& bytes_,
           Table table_)
        : path(path_), id(id_), racy(racy_), bytes(bytes_), table(std::move(table_)) {}
    Cached(const Cached&) = delete;
    Cached& operator=(const Cached&) = delete;

    std::string path;  // as the caller spelled it
    Identity id;
    bool racy;
    Fingerprint bytes;  // while racy
    Table table;
};

Engine::Engine() : Engine(system_files()) {}
Engine::Engine(FileSystem& files) : files_(files) {}
Engine::~Engine() = default;

std::size_t Engine::cached_files() const {
    return cache_.size() + (names_ ? 1 : 0);
}

void Engine::forget(std::string_view path) {
    std::erase_if(cache_, [&](const std::unique_ptr<Cached>& c) { return c->path == path; });
    if (names_ && names_->path == path) names_.reset();
}

// A name table has a slot of its own: reading a few palettes never evicts it, and it alone
// costs seconds to read again.
void Engine::remember(std::unique_ptr<Cached> entry) {
    forget(entry->path);
    if (entry->table.names_colours()) {
        names_ = std::move(entry);
        return;
    }
    cache_.insert(cache_.begin(), std::move(entry));
    if (cache_.size() > kMaxCached) cache_.resize(kMaxCached);  // the least recently used go
}

Engine::Cached* Engine::find(std::string_view path) {
    if (names_ && names_->path == path) return names_.get();
    const auto hit =
        std::find_if(cache_.begin(), cache_.end(),
                     [&](const std::unique_ptr<Cached>& c) { return c->path == path; });
    if (hit == cache_.end()) return nullptr;
    if (hit != cache_.begin()) std::rotate(cache_.begin(), hit, hit + 1);
    return cache_.front().get();
}

// The cached parse of the file at path, checked against the file (one stat; more only while
// the file is racy) and parsed again when it changed; nullptr when there is no readable file.
const Engine::Cached* Engine::current(std::string_view path) {
    Identity id;
    if (files_.stat(path, id) != Found::kFile) {
        forget(path);
        return nullptr;
    }
    if (Cached* entry = find(path); entry && entry->id == id) {
        if (!entry->racy) return entry;
        const std::int64_t checked_at = files_.now_ns();
        Identity again;
        Fingerprint bytes;
        if (files_.load(path, again, [&](std::string_view piece) { bytes.add(piece); }) ==
                Found::kFile &&
            again == id && bytes == entry->bytes) {
            if (!is_recent(id, checked_at)) entry->racy = false;
            return entry;
        }
    }
    const std::int64_t read_at = files_.now_ns();
    const bool racy = is_recent(id, read_at);
    Parser parser(racy);
    Identity loaded;
    if (files_.load(path, loaded, [&](std::string_view piece) { parser.add(piece); }) !=
        Found::kFile) {
        forget(path);
        return nullptr;
    }
    // Should the file have become racy between the stat and the read, its fingerprint is
    // missing: it matches nothing, and the next read parses the file again.
    remember(std::make_unique<Cached>(path, loaded, is_recent(loaded, read_at),
                                      parser.fingerprint(), parser.finish()));
    return find(path);
}

std::string Engine::value_in(const Cached* file, std::string_view section, std::string_view key,
                             std::string_view fallback, std::int32_t size) {
    key = trim(key);
    if (!file || key.empty()) return fallback_result(fallback, size);
    const std::optional<std::string_view> value = file->table.find(section, key);
    if (!value) return fallback_result(fallback, size);
    return std::string(cut_utf8(*value, capacity(size)));
}

std::string Engine::read(std::string_view path, std::string_view section, std::string_view key,
                         std::string_view fallback, std::int32_t size) {
    section = trim(section);
    if (section.empty() || trim(key).empty()) return fallback_result(fallback, size);
    return value_in(current(path), section, key, fallback, size);
}

std::vector<std::string> Engine::read(std::string_view path, std::string_view section,
                                      std::span<const std::string> keys, std::string_view fallback,
                                      std::int32_t size) {
    section = trim(section);
    // One parse of one state of the file answers every key.
    const Cached* file = section.empty() ? nullptr : current(path);
    std::vector<std::string> values;
    values.reserve(keys.size());
    for (const std::string& key : keys)
        values.push_back(value_in(file, section, key, fallback, size));
    return values;
}

bool Engine::write(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value) {
    const Entry entry{section, key, value};
    return write(path, std::span(&entry, 1));
}

bool Engine::write(std::string_view path, std::span<const Entry> entries) {
    for (const Entry& e : entries) {
        if (!can_write(e.section, e.key, e.value)) return false;
    }
    const std::int64_t read_at = files_.now_ns();
    std::string updated;
    Decoded edited;
    Identity written;
    const Rewritten result = files_.rewrite(
        path,
        [&](const std::string& old, std::string& out) {
            // A file in UTF-16 stays in UTF-16 (of its byte order), whatever is written.
            edited = decode(old);
            for (const Entry& e : entries) {
                edited.text = write_value(edited.text, e.section, e.key, e.value);
            }
            return encode(edited, out);
        },
        updated, written);
    if (result == Rewritten::kUnchanged) return true;  // not a byte to change
    if (result == Rewritten::kFailed || written == Identity{}) {
        forget(path);
        return result == Rewritten::kWritten;
    }
    const bool racy = is_recent(written, read_at);
    Fingerprint bytes;
    if (racy) bytes.add(updated);
    TableBuilder builder;
    builder.add_lines(edited.text);
    remember(std::make_unique<Cached>(path, written, racy, bytes, builder.finish()));
    return true;
}

}  // namespace zephalin::profile
