/*
 * Receives the monitors of a screen cast as PipeWire streams and passes their formats, frames and
 * pointer positions to ScreenFrames. The constructor sets up the loop and context, and connect()
 * then makes the core, a registry watch and one stream per node. Nothing arrives until dispatch()
 * iterates the loop, which runs the StreamEvents callbacks on the caller's thread. Those callbacks
 * agree on a format, keep hold of the newest full buffer and record errors through fail(). The
 * first recorded failure is final: dispatch() stops iterating and returns false from then on.
 */
#include "platform/wayland/pipewire_streams.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

namespace zephalin::wayland {

namespace {

// The cursor's own image comes with its position; mutter offers room for 384 x 384, and a
// stream that cannot give the room the producer wants gets no cursor metadata at all.
constexpr std::int32_t cursor_meta_size(std::int32_t side) {
    // Room for the two headers and a square image at four bytes a pixel: a side of 384 needs 384 *
    // 384 * 4 = 589824 bytes besides the headers.
    return static_cast<std::int32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) +
           side * side * 4;
}

// The tick reads ten times a second; more frames would cost without showing anything.
constexpr spa_fraction kMaxFrameRate{10, 1};

// Formats with and without alpha share an order, since only the place of the colour bytes matters
// here. The eight formats accepted are the ones format_choices() offers, so a format added there
// needs a case here, or param_changed() will ignore it.
std::optional<PixelOrder> pixel_order(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            return PixelOrder::BGRx;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelOrder::RGBx;
        case SPA_VIDEO_FORMAT_xRGB:
        case SPA_VIDEO_FORMAT_ARGB:
            return PixelOrder::xRGB;
        case SPA_VIDEO_FORMAT_xBGR:
        case SPA_VIDEO_FORMAT_ABGR:
            return PixelOrder::xBGR;
        default:
            return std::nullopt;
    }
}

// The local static makes pw_init run once per process, however many PipeWireStreams are
// constructed.
void ensure_pipewire() {
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// The pod is built inside the builder's own buffer, so that buffer must outlive every use of the
// returned pointer. The enumeration counts nine values for eight formats because the first one is
// the default and is then repeated among the alternatives. A frame rate of 0/1 stands for a
// variable rate, and the maximum rate may be settled anywhere from 1 to 10 frames a second.
const spa_pod* format_choices(spa_pod_builder& builder) {
    spa_rectangle smallest{1, 1};
    spa_rectangle usual{1280, 1024};
    spa_rectangle largest{16384, 16384};
    spa_fraction any_rate{0, 1};
    spa_fraction max_rate = kMaxFrameRate;
    spa_fraction min_rate{1, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&any_rate), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&max_rate, &min_rate, &max_rate)));
}

// Mapped memory only: a software-rendered desktop sends nothing else, and pixels behind a
// DMA-BUF would need a GPU to read.
const spa_pod* buffer_choices(spa_pod_builder& builder) {
    // The data types form a bit mask, one bit per type. Memory that comes as a file descriptor
    // becomes readable through PW_STREAM_FLAG_MAP_BUFFERS, which connect() sets, so process() can
    // use the data pointer for both kinds.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
}

// Offers a range, with 384 as the default and sides of 1 to 1024 as the limits, so that producers
// wanting more or less room than the default can still agree.
const spa_pod* cursor_choices(spa_pod_builder& builder) {
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursor_meta_size(384), cursor_meta_size(1),
                                 cursor_meta_size(1024))));
}

// Null when the buffer has no cursor metadata or has less than the header's size; process() then
// leaves the last known position alone.
spa_meta_cursor* cursor_of(spa_buffer* buffer) {
    return static_cast<spa_meta_cursor*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
}

#pragma GCC diagnostic pop

}  // namespace

// One monitor's stream. PipeWire keeps pointers to this object and to its listener, so it must not
// move while the stream exists; that is why streams_ holds it through unique_ptr.
struct PipeWireStreams::Stream {
    PipeWireStreams* owner = nullptr;
    // Position in the nodes given to connect(), and the number under which ScreenFrames knows this
    // monitor.
    std::size_t index = 0;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // The newest full frame, kept out of the producer's hands while its pixels are read.
    pw_buffer* held = nullptr;
    // Width in pixels from the agreed format, used to work out the stride when a buffer gives
    // none.
    std::int32_t width = 0;
};

// The callbacks PipeWire runs from within dispatch(). The stream callbacks get a Stream as their
// data, while the core and registry callbacks get the PipeWireStreams itself; the casts rely on
// the pointers that connect() registers.
struct StreamEvents {
    static void state_changed(void* data, pw_stream_state old, pw_stream_state state,
                              const char* error) {
        // Unconnected counts as an end only when the stream has left that state before.
        auto& stream = *static_cast<PipeWireStreams::Stream*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            stream.owner->fail(std::string("the screen-cast stream failed: ") +
                               (error ? error : "no reason given"));
        else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)
            stream.owner->fail("the desktop ended the screen cast");
    }

    static void param_changed(void* data, std::uint32_t id, const spa_pod* param) {
        auto& stream = *static_cast<PipeWireStreams::Stream*>(data);
        // PipeWire also reports other parameters here, and a null format when the format is
        // cleared; neither describes a picture.
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        const std::optional<PixelOrder> order = pixel_order(info.format);
        if (!order) return;
        stream.width = static_cast<std::int32_t>(info.size.width);
        // The format goes to ScreenFrames before any buffer of that format is processed, so that
        // frames can be read with the right size and byte order.
        stream.owner->frames_.set_format(stream.index,
                                         {static_cast<std::int32_t>(info.size.width),
                                          static_cast<std::int32_t>(info.size.height), *order});

        // Buffer and metadata needs are answered once the format is known. Both pods lie in the
        // same 1024 bytes, which must stay alive until pw_stream_update_params returns.
        std::array<std::uint8_t, 1024> bytes{};
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        std::array<const spa_pod*, 2> params{buffer_choices(builder), cursor_choices(builder)};
        pw_stream_update_params(stream.stream, params.data(),
                                static_cast<std::uint32_t>(params.size()));
    }

    // PipeWire is about to take the buffer's memory away. If it is the held one, ScreenFrames must
    // drop its pointer now, or it would read unmapped pixels.
    static void remove_buffer(void* data, pw_buffer* buffer) {
        auto& stream = *static_cast<PipeWireStreams::Stream*>(data);
        if (buffer != stream.held) return;
        stream.held = nullptr;
        stream.owner->frames_.set_frame(stream.index, nullptr, 0, 0);
    }

    // Buffers that only move the pointer carry no pixels: the last full frame stays.
    static void process(void* data) {
        auto& stream = *static_cast<PipeWireStreams::Stream*>(data);
        ScreenFrames& frames = stream.owner->frames_;
        // Empties the queue, so the newest full frame wins. With a full buffer A, a pointer-only B
        // and a full C waiting, A is held, B goes straight back, and C replaces A, which is then
        // returned.
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream.stream)) {
            spa_buffer* contents = buffer->buffer;
            if (const spa_meta_cursor* cursor = cursor_of(contents)) {
                // An invalid cursor clears the position instead of leaving the last one standing.
                if (spa_meta_cursor_is_valid(cursor))
                    frames.set_cursor(stream.index,
                                      platform::Point{cursor->position.x, cursor->position.y});
                else
                    frames.set_cursor(stream.index, std::nullopt);
            }
            const spa_data* plane = contents->n_datas > 0 ? &contents->datas[0] : nullptr;
            // Requires mapped memory, some content and an offset inside the mapping. The offset
            // check also keeps the subtraction in the set_frame call below from wrapping around,
            // as both values are unsigned.
            const bool full =
                plane && plane->data && plane->chunk && plane->chunk->size > 0 &&
                plane->chunk->offset < plane->maxsize &&
                (plane->chunk->flags & static_cast<std::int32_t>(SPA_CHUNK_FLAG_CORRUPTED)) == 0;
            if (!full) {
                pw_stream_queue_buffer(stream.stream, buffer);
                continue;
            }
            // The producer has a limited number of buffers, so the earlier frame is returned as
            // soon as a newer one takes its place.
            if (stream.held) pw_stream_queue_buffer(stream.stream, stream.held);
            stream.held = buffer;
            // Without a stride the rows are taken as tightly packed at four bytes a pixel: a width
            // of 1920 gives 7680 bytes.
            const std::int32_t stride =
                plane->chunk->stride > 0 ? plane->chunk->stride : stream.width * 4;
            // ScreenFrames gets a pointer into the mapped buffer, with the bytes left after the
            // offset as its limit. The pointer holds until the next full frame or remove_buffer().
            frames.set_frame(stream.index,
                             static_cast<const std::uint8_t*>(plane->data) + plane->chunk->offset,
                             stride, plane->maxsize - plane->chunk->offset);
        }
    }

    static void core_error(void* data, std::uint32_t id, int, int, const char* message) {
        // Errors on other objects are passed over here; a stream reports its own through
        // state_changed().
        if (id != PW_ID_CORE) return;
        static_cast<PipeWireStreams*>(data)->fail(std::string("PipeWire: ") +
                                                  (message ? message : "connection lost"));
    }

    // The registry announces the removal of any object it shows, so only ids among the nodes being
    // read count.
    static void global_remove(void* data, std::uint32_t id) {
        auto& owner = *static_cast<PipeWireStreams*>(data);
        if (std::find(owner.nodes_.begin(), owner.nodes_.end(), id) != owner.nodes_.end())
            owner.fail("the desktop ended the screen cast");
    }

    // PipeWire keeps a pointer to each of these tables instead of copying it, hence the static
    // storage. Events left null are not delivered.
    static constexpr pw_stream_events stream_events{
        .version = PW_VERSION_STREAM_EVENTS,
        .destroy = nullptr,
        .state_changed = state_changed,
        .control_info = nullptr,
        .io_changed = nullptr,
        .param_changed = param_changed,
        .add_buffer = nullptr,
        .remove_buffer = remove_buffer,
        .process = process,
        .drained = nullptr,
        .command = nullptr,
        .trigger_done = nullptr,
    };

    static constexpr pw_registry_events registry_events{
        .version = PW_VERSION_REGISTRY_EVENTS,
        .global = nullptr,
        .global_remove = global_remove,
    };

    static constexpr pw_core_events core_events{
        .version = PW_VERSION_CORE_EVENTS,
        .info = nullptr,
        .done = nullptr,
        .ping = nullptr,
        .error = core_error,
        .remove_id = nullptr,
        .bound_id = nullptr,
        .add_mem = nullptr,
        .remove_mem = nullptr,
    };
};

// Failure here is not reported at once: context_ stays null and connect() turns that into an
// error. The loop is entered on the constructing thread, which must therefore also be the one that
// dispatches and destroys.
PipeWireStreams::PipeWireStreams(ScreenFrames& frames)
    : frames_(frames),
      core_listener_(std::make_unique<spa_hook>()),
      registry_listener_(std::make_unique<spa_hook>()) {
    ensure_pipewire();
    loop_ = pw_loop_new(nullptr);
    if (loop_) {
        pw_loop_enter(loop_);
        context_ = pw_context_new(loop_, nullptr, 0);
    }
}

// Takes things down in the reverse order of their making. Destroying a stream can still run its
// callbacks, which use the Stream and frames_, so streams_ is cleared only afterwards and the
// ScreenFrames must outlive this object.
PipeWireStreams::~PipeWireStreams() {
    for (const std::unique_ptr<Stream>& stream : streams_)
        if (stream->stream) pw_stream_destroy(stream->stream);
    streams_.clear();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
#pragma GCC diagnostic pop
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (loop_) {
        pw_loop_leave(loop_);
        pw_loop_destroy(loop_);
    }
}

// Keeps the first reason, because later ones tend to be consequences: a stream error followed by a
// disconnect still reads as the stream error. A non-empty failure_ is also what stops dispatch(),
// so the reason must not be empty.
void PipeWireStreams::fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
}

bool PipeWireStreams::connect(int remote, const std::vector<std::uint32_t>& nodes) {
    // The descriptor belongs to this method from the call on, so it is closed here, where PipeWire
    // never gets it.
    if (!context_) {
        ::close(remote);
        fail("PipeWire could not start");
        return false;
    }
    // PipeWire takes over the descriptor, even when connecting fails, so it must not be closed
    // again below.
    core_ = pw_context_connect_fd(context_, remote, nullptr, 0);
    if (!core_) {
        fail("could not connect to the screen cast's PipeWire remote");
        return false;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    pw_core_add_listener(core_, core_listener_.get(), &StreamEvents::core_events, this);
    // Kept for global_remove(), which compares removed ids with this list.
    nodes_ = nodes;
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (registry_)
        pw_registry_add_listener(registry_, registry_listener_.get(),
                                 &StreamEvents::registry_events, this);
#pragma GCC diagnostic pop
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto stream = std::make_unique<Stream>();
        stream->owner = this;
        stream->index = i;
        pw_properties* properties =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                              PW_KEY_MEDIA_ROLE, "Screen", nullptr);
        // The stream takes ownership of the properties, so they are not freed here.
        stream->stream = pw_stream_new(core_, "Zephalin", properties);
        if (!stream->stream) {
            fail("could not make a PipeWire stream");
            return false;
        }
        pw_stream_add_listener(stream->stream, &stream->listener, &StreamEvents::stream_events,
                               stream.get());
        // Backs the format pod and has to last until pw_stream_connect returns.
        std::array<std::uint8_t, 1024> bytes{};
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        std::array<const spa_pod*, 1> params{format_choices(builder)};
        const auto flags =
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
        if (pw_stream_connect(stream->stream, PW_DIRECTION_INPUT, nodes[i], flags, params.data(),
                              static_cast<std::uint32_t>(params.size())) < 0) {
            // The stream already exists and its listener is registered, so it is kept for the
            // destructor to destroy properly; letting it go out of scope would free the listener
            // while PipeWire still points to it.
            streams_.push_back(std::move(stream));
            fail("could not connect to the screen-cast stream");
            return false;
        }
        streams_.push_back(std::move(stream));
    }
    // True means only that the connections were asked for. Whether they succeed shows up later,
    // through dispatch().
    return true;
}

// Gives -1 when the loop could not be made.
int PipeWireStreams::loop_descriptor() const {
    return loop_ ? pw_loop_get_fd(loop_) : -1;
}

// One pass with a zero timeout. The failure is checked again afterwards because a callback may
// have recorded one during that pass.
bool PipeWireStreams::dispatch() {
    if (loop_ && failure_.empty()) pw_loop_iterate(loop_, 0);
    return failure_.empty();
}

}  // namespace zephalin::wayland
