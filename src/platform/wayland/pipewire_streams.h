// The PipeWire side of a screen cast: one stream per monitor, read on the caller's thread from a
// loop whose descriptor the caller watches. Each stream keeps its newest full frame mapped and
// hands it, and the pointer's position from the buffers' cursor metadata, to ScreenFrames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/screen_frames.h"

struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct spa_hook;

namespace zephalin::wayland {

class PipeWireStreams {
  public:
    explicit PipeWireStreams(ScreenFrames& frames);
    ~PipeWireStreams();
    PipeWireStreams(const PipeWireStreams&) = delete;
    PipeWireStreams& operator=(const PipeWireStreams&) = delete;

    // Takes the descriptor of a PipeWire remote and connects to the nodes, one per area of the
    // frames; false with failure() set when that cannot be done.
    bool connect(int remote, const std::vector<std::uint32_t>& nodes);
    // Readable when dispatch() has work.
    int loop_descriptor() const;
    // Runs what is ready without waiting; false once the cast has ended (see failure()).
    bool dispatch();
    const std::string& failure() const noexcept { return failure_; }

  private:
    struct Stream;
    friend struct StreamEvents;

    void fail(std::string why);

    ScreenFrames& frames_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::unique_ptr<spa_hook> core_listener_;
    // Tells when a node we read goes: a desktop whose cast ended may leave the stream idle,
    // linked to nothing, with no error of its own.
    pw_registry* registry_ = nullptr;
    std::unique_ptr<spa_hook> registry_listener_;
    std::vector<std::uint32_t> nodes_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::string failure_;
};

}  // namespace zephalin::wayland
