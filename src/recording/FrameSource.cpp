/*
 * Provides the screen's FrameSource: ScreenSource lists the capture service's displays, and open()
 * builds a FrameStream from the given settings, queue and callbacks inside a ScreenStream, which
 * passes start and stop straight through to it.
 */
#include "recording/FrameSource.h"

namespace {

class ScreenStream : public FrameSource::Stream {
public:
    ScreenStream(const FrameStream::Settings& settings, SerialQueue& queue,
                 std::function<void(FrameStream::Frame)> onFrame,
                 std::function<void(ScreenCapture::Failure)> onEnded)
        : stream_(settings, queue, std::move(onFrame), std::move(onEnded)) {}

    void start(FrameStream::Answer answer) override { stream_.start(std::move(answer)); }
    void stop(FrameStream::Answer answer) override { stream_.stop(std::move(answer)); }

private:
    // Held by value, so destroying the ScreenStream also destroys its FrameStream.
    FrameStream stream_;
};

class ScreenSource : public FrameSource {
public:
    ScreenCapture::Result<std::vector<ScreenCapture::Display>> displays() override {
        return ScreenCapture::displays();
    }
    std::unique_ptr<Stream> open(const FrameStream::Settings& settings, SerialQueue& queue,
                                 std::function<void(FrameStream::Frame)> onFrame,
                                 std::function<void(ScreenCapture::Failure)> onEnded) override {
        return std::make_unique<ScreenStream>(settings, queue, std::move(onFrame),
                                              std::move(onEnded));
    }
};

} // namespace

// Each call makes a new source; ScreenSource has no state of its own.
std::shared_ptr<FrameSource> FrameSource::screen() {
    return std::make_shared<ScreenSource>();
}
