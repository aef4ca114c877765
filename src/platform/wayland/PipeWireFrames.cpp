/*
 * Receives the video of one PipeWire node over a descriptor that the caller hands in, and keeps
 * only the newest frame as a QImage. connect builds the thread loop, context, core and stream in
 * that order, and offers raw 32-bit formats. PipeWire then calls onParamChanged to settle the
 * format and the buffer types, and calls onProcess for each frame, always on its loop thread.
 * onProcess copies the newest buffer into latest_ under mutex_ and wakes latest(), which waits on
 * arrived_. Errors and the end of sharing set ended_ once, and from then on latest() fails.
 */
#include "platform/wayland/PipeWireFrames.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <unistd.h>

namespace {

using ScreenCapture::Failure;

class Stream final : public PipeWireFrames {
public:
    // A null loop_ means connect failed before anything was built. The stream and core go under
    // the loop lock because callbacks may still be running. The loop stops before the context that
    // runs on it is destroyed.
    ~Stream() override {
        if (loop_ == nullptr) {
            return;
        }
        pw_thread_loop_lock(loop_);
        if (stream_ != nullptr) {
            pw_stream_destroy(stream_);
        }
        if (core_ != nullptr) {
            pw_core_disconnect(core_);
        }
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        if (context_ != nullptr) {
            pw_context_destroy(context_);
        }
        pw_thread_loop_destroy(loop_);
    }

    // Before core_ exists the descriptor is closed here. Anything already built on a failure is
    // left for the destructor to release.
    std::optional<Failure> connect(int fd, std::uint32_t node) {
        loop_ = pw_thread_loop_new("pictavo-cast", nullptr);
        if (loop_ == nullptr) {
            ::close(fd);
            return failure("PipeWire could not start");
        }
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (context_ == nullptr || pw_thread_loop_start(loop_) < 0) {
            ::close(fd);
            return failure("PipeWire could not start");
        }
        // The loop thread is already running, so the stream and listener setup must hold its lock
        // to keep callbacks out until everything is in place.
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0); // owns the descriptor now
        if (core_ == nullptr) {
            pw_thread_loop_unlock(loop_);
            return failure("the desktop's PipeWire connection did not open");
        }
        // One static table serves every Stream; the `this` passed with it tells the callbacks
        // which object they belong to.
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.error = &Stream::onCoreError;
            return events;
        }();
        pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
        stream_ = pw_stream_new(core_, "Pictavo",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (stream_ == nullptr) {
            pw_thread_loop_unlock(loop_);
            return failure("PipeWire could not make a stream");
        }
        static const pw_stream_events streamEvents = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.state_changed = &Stream::onStateChanged;
            events.param_changed = &Stream::onParamChanged;
            events.process = &Stream::onProcess;
            return events;
        }();
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);

        // Plain memory in the formats a QImage takes as it is; any size and rate.
        std::uint8_t buffer[1024];
        // The format object is built inside the 1024-byte stack buffer and is only needed until
        // pw_stream_connect has taken it.
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        // 1920x1080 is only the preferred size; the range from 1x1 to 16384x16384 accepts whatever
        // the desktop sends.
        spa_rectangle size = SPA_RECTANGLE(1920, 1080);
        spa_rectangle smallest = SPA_RECTANGLE(1, 1);
        spa_rectangle largest = SPA_RECTANGLE(16384, 16384);
        spa_fraction rate = SPA_FRACTION(60, 1);
        // Rates from 0/1 to 1000/1 are accepted, with 60/1 preferred.
        spa_fraction slowest = SPA_FRACTION(0, 1);
        spa_fraction fastest = SPA_FRACTION(1000, 1);
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
        // MAP_BUFFERS has PipeWire map the memory, so copyOf can read plane.data directly.
        const int connected = pw_stream_connect(
            stream_, PW_DIRECTION_INPUT, node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            &format, 1);
        pw_thread_loop_unlock(loop_);
        if (connected < 0) {
            return failure("the desktop's screen stream could not be joined");
        }
        return std::nullopt;
    }

    // Returns once a frame exists, the stream has ended, or `wait` runs out. ended_ is checked
    // first, so after the end even a held frame is not returned. Without new frames, the same
    // picture comes back again.
    ScreenCapture::Result<QImage> latest(std::chrono::milliseconds wait) override {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, wait, [this] { return !latest_.isNull() || ended_; });
        if (ended_) {
            return Failure{*ended_};
        }
        if (latest_.isNull()) {
            return Failure{QStringLiteral("The desktop sent no picture of the screen.")};
        }
        return latest_;
    }

    // Counts frames that were copied. Buffers skipped in onProcess or refused by copyOf are not
    // counted.
    std::uint64_t framesReceived() const override {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    // For example, "PipeWire could not start" becomes "Recording failed: PipeWire could not
    // start."
    static Failure failure(const char* what) {
        return Failure{QStringLiteral("Recording failed: %1.").arg(QLatin1String(what))};
    }

    // Only the first reason is kept, so a later state change cannot overwrite the error that
    // caused it. The notify happens after the lock is released.
    void end(const QString& why) {
        {
            std::lock_guard lock(mutex_);
            if (!ended_) {
                ended_ = why;
            }
        }
        arrived_.notify_all();
    }

    // The callbacks run on PipeWire's loop thread.
    static void onCoreError(void* data, std::uint32_t id, int, int, const char* message) {
        // Errors about other objects are ignored; only an error on the core itself ends the
        // stream.
        if (id == PW_ID_CORE) {
            static_cast<Stream*>(data)->end(
                QStringLiteral("The desktop's screen stream broke off (%1).")
                    .arg(QString::fromUtf8(message)));
        }
    }

    // streaming_ keeps the UNCONNECTED state that comes before the first frame from being read as
    // the desktop stopping.
    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state,
                               const char* error) {
        auto* self = static_cast<Stream*>(data);
        if (state == PW_STREAM_STATE_ERROR) {
            self->end(QStringLiteral("The desktop's screen stream failed (%1).")
                          .arg(QString::fromUtf8(error != nullptr ? error : "")));
        } else if (state == PW_STREAM_STATE_STREAMING) {
            self->streaming_ = true;
        } else if (state == PW_STREAM_STATE_UNCONNECTED && self->streaming_) {
            self->end(QStringLiteral("The desktop stopped sharing the screen."));
        }
    }

    // Records the negotiated size and pixel order in format_ for copyOf, then asks for MemPtr or
    // MemFd buffers only, which MAP_BUFFERS can map. Formats that are not raw video are left
    // alone.
    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
        auto* self = static_cast<Stream*>(data);
        if (param == nullptr || id != SPA_PARAM_Format) {
            return;
        }
        std::uint32_t mediaType = 0;
        std::uint32_t mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
            mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
            spa_format_video_raw_parse(param, &self->format_) < 0) {
            return;
        }
        std::uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(self->stream_, &buffers, 1);
    }

    // With three buffers queued, the first goes back when the second is dequeued and the second
    // when the third is, so only the third is copied.
    static void onProcess(void* data) {
        auto* self = static_cast<Stream*>(data);
        // Only the newest buffer matters; older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream_)) {
            if (newest != nullptr) {
                pw_stream_queue_buffer(self->stream_, newest);
            }
            newest = next;
        }
        if (newest == nullptr) {
            return;
        }
        // The copy must be made before the buffer is queued back, because PipeWire refills that
        // memory afterwards.
        QImage frame = self->copyOf(*newest->buffer);
        pw_stream_queue_buffer(self->stream_, newest);
        if (frame.isNull()) {
            return;
        }
        {
            std::lock_guard lock(self->mutex_);
            self->latest_ = std::move(frame);
            ++self->received_;
        }
        self->arrived_.notify_all();
    }

    // Returns a null image for a corrupted, empty, or unmapped buffer, or one with no size yet,
    // and onProcess skips those.
    QImage copyOf(const spa_buffer& buffer) const {
        const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) {
            return {};
        }
        if (buffer.n_datas < 1) {
            return {};
        }
        const spa_data& plane = buffer.datas[0];
        const int width = static_cast<int>(format_.size.width);
        const int height = static_cast<int>(format_.size.height);
        if (plane.data == nullptr || plane.chunk == nullptr || plane.chunk->size == 0 ||
            width <= 0 || height <= 0) {
            return {};
        }
        // A stride of 0 means rows are packed, at four bytes each.
        const qsizetype stride =
            plane.chunk->stride > 0 ? plane.chunk->stride : qsizetype(width) * 4;
        // A chunk that claims more than its memory holds is not read.
        if (stride < qsizetype(width) * 4 ||
            qsizetype(plane.chunk->offset) + stride * (height - 1) + qsizetype(width) * 4 >
                qsizetype(plane.maxsize)) {
            return {};
        }
        // BGRx and BGRA are read as Format_RGB32, whose words on little-endian machines lie in
        // memory as B, G, R, padding. RGBx and RGBA need a conversion.
        const bool rgbOrder =
            format_.format == SPA_VIDEO_FORMAT_RGBx || format_.format == SPA_VIDEO_FORMAT_RGBA;
        const QImage view(static_cast<const uchar*>(plane.data) + plane.chunk->offset, width,
                          height, stride,
                          rgbOrder ? QImage::Format_RGBX8888 : QImage::Format_RGB32);
        // The fourth byte is padding whatever the format says: every pixel is opaque.
        return rgbOrder ? view.convertToFormat(QImage::Format_RGB32) : view.copy();
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook coreListener_{};
    spa_hook streamListener_{};
    // Written only by onParamChanged and read by copyOf, both on the loop thread, so no lock is
    // needed.
    spa_video_info_raw format_{}; // loop thread only
    bool streaming_ = false;      // loop thread only

    // mutex_ guards latest_, ended_ and received_, which the loop thread writes and callers of
    // latest() and framesReceived() read.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    QImage latest_;
    std::optional<QString> ended_;
    std::uint64_t received_ = 0;
};

} // namespace

ScreenCapture::Result<std::unique_ptr<PipeWireFrames>> PipeWireFrames::connect(int fd,
                                                                               std::uint32_t node) {
    // pw_init runs once per process, before the first stream is built.
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    auto stream = std::make_unique<Stream>();
    // On failure the unique_ptr destroys the Stream, and its destructor releases whatever connect
    // had built.
    if (auto failed = stream->connect(fd, node)) {
        return *failed;
    }
    return std::unique_ptr<PipeWireFrames>(std::move(stream));
}
