// FFmpeg's libraries write the file: libx264 through libavcodec for the picture, FFmpeg's own AAC
// encoder for the sound, libswresample for its format, and libavformat's MP4 muxer in fragmented
// mode (an empty header box first, then self-contained fragments). libyuv turns the screen's
// pixels into H.264's YUV: a whole-screen change at 60 frames a second leaves no time for
// libswscale's general path (about 3 ms per full-HD frame against libyuv's 0.7).
//
// The muxer writes into our own buffer, not into the file: everything it hands over between two
// calls is a whole fragment (or the header, or the closing index), and goes to the file in one
// write(). A process killed between two fragments leaves a file that ends on a fragment boundary.
#include "platform/VideoFile.h"
#include "platform/codecs/CodecModule.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <libyuv/convert_from_argb.h>

namespace {

constexpr AVRational videoTimeBase{1, 90000};
constexpr AVRational soundTimeBase{1, VideoFile::soundSampleRate};
// Rows are converted in bands of this height, the height of H.264's macroblocks.
constexpr int bandHeight = 16;

QString ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QString writeError(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("The disk is full: the recording was stopped, and what was "
                              "recorded until then was kept.");
    case EFBIG:
        return QStringLiteral("The recording reached the largest file size allowed here: it was "
                              "stopped, and what was recorded until then was kept.");
    case EDQUOT:
        return QStringLiteral("The disk quota is used up: the recording was stopped, and what "
                              "was recorded until then was kept.");
    default:
        return QStringLiteral("Could not write the recording (%1): it was stopped, and what was "
                              "recorded until then was kept.")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

struct Writer {
    using Encoding = VideoFile::Encoding;
    using Failure = VideoFile::Failure;
    using Rows = VideoFile::Rows;
    using Settings = VideoFile::Settings;
    static constexpr int soundSampleRate = VideoFile::soundSampleRate;
    static constexpr int soundChannels = VideoFile::soundChannels;

    int fd = -1;
    int writeErrno = 0;             // of the first failed write
    std::optional<Failure> failure; // final
    QByteArray pending;             // what the muxer handed over since the last flush
    std::uint64_t written = 0;

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    // The last video packet waits for the next one: only then is its duration known, and the
    // muxer needs it to place the fragment that follows.
    AVPacket* heldVideo = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* soundQueue = nullptr;
    QSize size;    // of the frames
    QSize encoded; // of the video: even sides
    std::int64_t lastPts = -1;
    std::int64_t soundSamples = 0; // encoded so far

    ~Writer() {
        swr_free(&resampler);
        if (soundQueue != nullptr) {
            av_audio_fifo_free(soundQueue);
        }
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
        av_packet_free(&heldVideo);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        if (format != nullptr) {
            avformat_free_context(format);
        }
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Called by the muxer (through the I/O context's buffer) on the caller's thread.
    static int take(void* self, std::uint8_t* bytes, int size) {
        static_cast<Writer*>(self)->pending.append(reinterpret_cast<const char*>(bytes), size);
        return size;
    }

    // Hands everything the muxer produced to the file in one go.
    std::optional<Failure> flush() {
        avio_flush(io);
        qsizetype done = 0;
        while (done < pending.size()) {
            const ssize_t n =
                ::write(fd, pending.constData() + done, std::size_t(pending.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                writeErrno = n < 0 ? errno : ENOSPC;
                pending.clear();
                // The part of a fragment that fitted is cut off again: the file ends on the last
                // whole fragment, which players read without a complaint.
                if (::ftruncate(fd, off_t(written)) != 0) {
                    // Nothing more to save: a reader stops at the broken fragment.
                }
                return fail(writeError(writeErrno));
            }
            done += n;
        }
        written += std::uint64_t(done);
        if (done > 0) {
            // Start putting the fragment on the disk without waiting for it.
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        pending.clear();
        return std::nullopt;
    }

    std::optional<Failure> fail(const QString& description) {
        if (!failure) {
            failure = Failure{description};
        }
        return failure;
    }

    std::optional<Failure> fail(const char* what, int code) {
        return fail(QStringLiteral("The video encoder failed (%1: %2).")
                        .arg(QLatin1String(what), ffmpegError(code)));
    }

    std::optional<Failure> mux(AVPacket* ready) {
        const int muxed = av_write_frame(format, ready);
        av_packet_unref(ready);
        if (muxed < 0) {
            return writeErrno != 0 ? fail(writeError(writeErrno)) : fail("writing", muxed);
        }
        return std::nullopt;
    }

    // Moves every packet the encoder has ready into the file. Packets go straight to the muxer:
    // it keeps each stream's samples until a fragment is full, so no stream waits for the other.
    std::optional<Failure> drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return flush();
            }
            if (received < 0) {
                return fail("encoding", received);
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (stream != videoStream) {
                if (auto failed = mux(packet)) {
                    return failed;
                }
                continue;
            }
            if (heldVideo->data != nullptr) {
                heldVideo->duration = packet->dts - heldVideo->dts;
                if (auto failed = mux(heldVideo)) {
                    return failed;
                }
            }
            av_packet_move_ref(heldVideo, packet);
        }
    }

    // The held video packet, shown for one frame at the highest rate.
    std::optional<Failure> muxHeldVideo() {
        if (heldVideo->data == nullptr) {
            return std::nullopt;
        }
        heldVideo->duration = av_rescale_q(1, AVRational{1, 60}, videoStream->time_base);
        return mux(heldVideo);
    }

    std::optional<Failure> openVideo(const Encoding& encoding) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            return fail(QStringLiteral("This FFmpeg has no H.264 encoder (libx264)."));
        }
        video = avcodec_alloc_context3(codec);
        video->width = encoded.width();
        video->height = encoded.height();
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = videoTimeBase;
        video->framerate = AVRational{60, 1}; // the most frames a second, for the level
        video->gop_size = encoding.keyint;
        video->max_b_frames = 0;
        video->thread_count = encoding.threads;
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_SMPTE170M; // the BT.601 matrix libyuv converts with
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", encoding.preset.toUtf8().constData(), 0);
        if (!encoding.tune.isEmpty()) {
            av_dict_set(&options, "tune", encoding.tune.toUtf8().constData(), 0);
        }
        av_dict_set_int(&options, "crf", encoding.crf, 0);
        // High is the most any 8-bit 4:2:0 stream of ours needs; the fast presets stay below.
        av_dict_set(&options, "profile", "high", 0);
        const int opened = avcodec_open2(video, codec, &options);
        av_dict_free(&options);
        if (opened < 0) {
            return fail("opening H.264", opened);
        }
        videoStream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(videoStream->codecpar, video);
        videoStream->time_base = videoTimeBase;

        picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = encoded.width();
        picture->height = encoded.height();
        if (av_frame_get_buffer(picture, 0) < 0) {
            return fail(QStringLiteral("Not enough memory for the video frames."));
        }
        return std::nullopt;
    }

    std::optional<Failure> openSound() {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (codec == nullptr) {
            return fail(QStringLiteral("This FFmpeg has no AAC encoder."));
        }
        sound = avcodec_alloc_context3(codec);
        sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = soundSampleRate;
        AVChannelLayout stereo =
            AV_CHANNEL_LAYOUT_STEREO; // not const: swr_alloc_set_opts2 of FFmpeg 5.1
        av_channel_layout_copy(&sound->ch_layout, &stereo);
        sound->bit_rate = 160000;
        sound->time_base = soundTimeBase;
        sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(sound, codec, nullptr);
        if (opened < 0) {
            return fail("opening AAC", opened);
        }
        soundStream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(soundStream->codecpar, sound);
        soundStream->time_base = soundTimeBase;

        soundFrame = av_frame_alloc();
        soundFrame->format = AV_SAMPLE_FMT_FLTP;
        soundFrame->nb_samples = sound->frame_size;
        av_channel_layout_copy(&soundFrame->ch_layout, &stereo);
        soundFrame->sample_rate = soundSampleRate;
        if (av_frame_get_buffer(soundFrame, 0) < 0) {
            return fail(QStringLiteral("Not enough memory for the sound frames."));
        }
        // Interleaved floats in, one plane per channel out.
        if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, soundSampleRate, &stereo,
                                AV_SAMPLE_FMT_FLT, soundSampleRate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            return fail(QStringLiteral("The sound cannot be converted for AAC."));
        }
        soundQueue = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, soundChannels, sound->frame_size * 4);
        return soundQueue != nullptr ? std::nullopt
                                     : fail(QStringLiteral("Not enough memory for the sound."));
    }

    std::optional<Failure> open(const Settings& settings) {
        size = settings.pixelSize;
        // 4:2:0 needs even sides; an odd last column or row is repeated.
        encoded = QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
        if (size.isEmpty()) {
            return fail(QStringLiteral("The display has no pixels to record."));
        }
        packet = av_packet_alloc();
        heldVideo = av_packet_alloc();
        if (avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr) < 0) {
            return fail(QStringLiteral("This FFmpeg cannot write MP4 files."));
        }
        constexpr int ioBufferSize = 1 << 16;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
        io = avio_alloc_context(buffer, ioBufferSize, 1, this, nullptr, &Writer::take, nullptr);
        io->seekable = 0; // nothing already written is ever rewritten
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (auto failed = openVideo(settings.encoding)) {
            return failed;
        }
        if (settings.withSound) {
            if (auto failed = openSound()) {
                return failed;
            }
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
        // Half-second fragments: a recording cut short loses less than a second, for a few hundred
        // bytes of fragment headers a second.
        av_dict_set_int(&options, "frag_duration", 500000, 0); // microseconds
        const int header = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (header < 0) {
            return fail("writing the header", header);
        }
        return flush();
    }

    // Converts rows [first, end) of `image` into the picture, in whole bands.
    void convert(const QImage& image, int first, int end) {
        first = first / bandHeight * bandHeight;
        end = std::min(size.height(), (end + bandHeight - 1) / bandHeight * bandHeight);
        for (int y = first; y < end; y += bandHeight) {
            const int rows = std::min(bandHeight, end - y);
            // BT.601 video range, as tagged on the stream; chroma averaged over each 2 × 2 block.
            // y is even, so the chroma rows of the band start at y / 2.
            libyuv::ARGBToI420(image.constScanLine(y), int(image.bytesPerLine()),
                               picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0],
                               picture->linesize[0],
                               picture->data[1] + std::ptrdiff_t(y / 2) * picture->linesize[1],
                               picture->linesize[1],
                               picture->data[2] + std::ptrdiff_t(y / 2) * picture->linesize[2],
                               picture->linesize[2], size.width(), rows);
        }
        if (encoded.width() != size.width()) {
            repeatLastColumn(first, end);
        }
        if (encoded.height() != size.height() && end == size.height()) {
            std::memcpy(picture->data[0] + std::ptrdiff_t(size.height()) * picture->linesize[0],
                        picture->data[0] + std::ptrdiff_t(size.height() - 1) * picture->linesize[0],
                        std::size_t(encoded.width()));
        }
    }

    void repeatLastColumn(int first, int end) {
        const int x = size.width();
        for (int y = first; y < end; ++y) {
            std::uint8_t* row = picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0];
            row[x] = row[x - 1];
        }
    }

    std::optional<Failure> addFrame(const QImage& image, std::chrono::microseconds time,
                                    const std::vector<Rows>& changed) {
        if (failure) {
            return failure;
        }
        if (image.size() != size) {
            return fail(QStringLiteral("A frame of %1 × %2 pixels came into a recording of %3 × "
                                       "%4 pixels.")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(size.width())
                            .arg(size.height()));
        }
        if (!changed.empty()) {
            // The encoder may still hold the picture sent before; then this makes a copy.
            if (av_frame_make_writable(picture) < 0) {
                return fail(QStringLiteral("Not enough memory for the video frames."));
            }
            const QImage pixels =
                image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                    ? image
                    : image.convertToFormat(QImage::Format_RGB32);
            for (const Rows& rows : changed) {
                convert(pixels, std::max(0, rows.first), std::min(size.height(), rows.end));
            }
        }
        const std::int64_t pts = std::max(
            lastPts + 1, av_rescale_q(time.count(), AVRational{1, 1000000}, videoTimeBase));
        lastPts = pts;
        picture->pts = pts;
        const int sent = avcodec_send_frame(video, picture);
        if (sent < 0) {
            return fail("encoding", sent);
        }
        return drain(video, videoStream);
    }

    std::optional<Failure> encodeSound(bool all) {
        while (av_audio_fifo_size(soundQueue) >= sound->frame_size ||
               (all && av_audio_fifo_size(soundQueue) > 0)) {
            if (av_frame_make_writable(soundFrame) < 0) {
                return fail(QStringLiteral("Not enough memory for the sound frames."));
            }
            const int count = std::min(av_audio_fifo_size(soundQueue), sound->frame_size);
            soundFrame->nb_samples = count;
            av_audio_fifo_read(soundQueue, reinterpret_cast<void**>(soundFrame->data), count);
            soundFrame->pts = soundSamples;
            soundSamples += count;
            const int sent = avcodec_send_frame(sound, soundFrame);
            if (sent < 0) {
                return fail("encoding the sound", sent);
            }
            if (auto failed = drain(sound, soundStream)) {
                return failed;
            }
        }
        return std::nullopt;
    }

    std::optional<Failure> addSound(const float* samples, std::size_t frames) {
        if (failure) {
            return failure;
        }
        if (sound == nullptr || frames == 0) {
            return std::nullopt;
        }
        std::uint8_t* planes[soundChannels] = {};
        if (av_samples_alloc(planes, nullptr, soundChannels, int(frames), AV_SAMPLE_FMT_FLTP, 0) <
            0) {
            return fail(QStringLiteral("Not enough memory for the sound."));
        }
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
        const int converted = swr_convert(resampler, planes, int(frames), in, int(frames));
        if (converted > 0) {
            av_audio_fifo_write(soundQueue, reinterpret_cast<void**>(planes), converted);
        }
        av_freep(&planes[0]);
        return encodeSound(false);
    }

    std::optional<Failure> finish() {
        if (failure) {
            return failure;
        }
        if (sound != nullptr) {
            if (auto failed = encodeSound(true)) {
                return failed;
            }
            avcodec_send_frame(sound, nullptr);
            if (auto failed = drain(sound, soundStream)) {
                return failed;
            }
        }
        avcodec_send_frame(video, nullptr);
        if (auto failed = drain(video, videoStream)) {
            return failed;
        }
        if (auto failed = muxHeldVideo()) {
            return failed;
        }
        const int trailer = av_write_trailer(format);
        if (trailer < 0) {
            return writeErrno != 0 ? fail(writeError(writeErrno))
                                   : fail("ending the file", trailer);
        }
        if (auto failed = flush()) {
            return failed;
        }
        if (::fsync(fd) != 0) {
            return fail(writeError(errno));
        }
        return std::nullopt;
    }
};

class FfmpegVideoFile final : public VideoFile {
public:
    explicit FfmpegVideoFile(std::unique_ptr<Writer> writer) : writer_(std::move(writer)) {}

    std::optional<Failure> addFrame(const QImage& image, std::chrono::microseconds time,
                                    const std::vector<Rows>& changed) override {
        return writer_->addFrame(image, time, changed);
    }
    std::optional<Failure> addSound(const float* samples, std::size_t frames) override {
        return writer_->addSound(samples, frames);
    }
    std::optional<Failure> finish() override { return writer_->finish(); }
    std::uint64_t bytesWritten() const override { return writer_->written; }

private:
    std::unique_ptr<Writer> writer_;
};

} // namespace

std::variant<std::unique_ptr<VideoFile>, VideoFile::Failure>
CodecModule::openVideoFile(int fd, const VideoFile::Settings& settings) {
    // FFmpeg's own messages would go to standard error; failures come back as descriptions.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto writer = std::make_unique<Writer>();
    writer->fd = fd;
    if (auto failed = writer->open(settings)) {
        return *failed;
    }
    return std::unique_ptr<VideoFile>(new FfmpegVideoFile(std::move(writer)));
}
