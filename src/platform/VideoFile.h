#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// An MP4 file written while a screen recording goes on: H.264 video (yuv420p, 8 bits, a profile
// every player plays) with the frames' own times, and AAC sound when asked. The file is written
// in fragments of half a second, each reaching the file whole as soon as it is made, so a
// recording cut short (the process killed, the disk full) still plays up to about its last
// second.
class VideoFile {
public:
    // How x264 encodes; the defaults were chosen by measuring screen recordings on two cores
    // (bench/record-scenes). "ultrafast" is the only preset that keeps up with 60 full-HD frames
    // a second there. "zerolatency" splits each frame into slices for the threads instead of
    // encoding several frames at once: less memory, smaller files of screen content, and no
    // frame held back in the encoder when the process is killed.
    struct Encoding {
        QString preset = QStringLiteral("ultrafast");
        QString tune = QStringLiteral("zerolatency");
        int crf = 25; // a notch above x264's 23: still crisp text, smaller files than ffmpeg's
        int threads = 2;
        int keyint = 600; // frames between key frames at most: 10 s at the full rate
    };
    struct Settings {
        QSize pixelSize;
        bool withSound = false; // 48 kHz stereo floats, as SystemAudio delivers them
        Encoding encoding;
    };
    // A failure carries a clear English description of what went wrong.
    struct Failure {
        QString description;
    };
    // Rows [first, end) of a frame.
    struct Rows {
        int first = 0;
        int end = 0;
    };

    static constexpr int soundSampleRate = 48000;
    static constexpr int soundChannels = 2;

    // Writes into `fd`, a new empty file opened for writing, which it owns from here on (closed
    // by the destructor, whatever happens). Any thread.
    static std::variant<std::unique_ptr<VideoFile>, Failure> open(int fd, const Settings& settings);

    // Closes the file. Without finish() what was written so far stays as it is.
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // The calls below come from one thread at a time (the recorder's queue). A failure is final:
    // every later call fails the same way, and what reached the file stays.

    // A frame at `time` since the recording's start (later than the frame before), of the file's
    // pixel size. `changed` lists the rows that differ from the frame added before (all of them
    // for the first frame); an empty list adds the previous picture again at the new time.
    std::optional<Failure> addFrame(const QImage& image, std::chrono::microseconds time,
                                    const std::vector<Rows>& changed);

    // `frames` stereo sample frames (interleaved floats) that continue the sound added so far;
    // the sound begins at the recording's start.
    std::optional<Failure> addSound(const float* samples, std::size_t frames);

    // Encodes what the encoders still hold, ends the file and makes sure it is on the disk.
    std::optional<Failure> finish();

    // Bytes handed to the file so far.
    std::uint64_t bytesWritten() const;

    struct Writer;

private:
    explicit VideoFile(std::unique_ptr<Writer> writer);
    std::unique_ptr<Writer> writer_;
};
