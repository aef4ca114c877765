#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>
#include <xcb/xcb.h>

// Shared-memory segments the X server writes screenshots into (MIT-SHM). A screenshot's image is
// made on its segment's memory, without a copy; when the image's last copy is gone, on whatever
// thread, the segment comes back for the next screenshot. This saves a one-off capture most of
// its memory traffic and a recording a fresh image per frame.
class ShmSegmentPool {
public:
    struct Segment {
        std::uint32_t xid = 0; // the server's name for the segment
        std::uint8_t* address = nullptr;
        std::size_t size = 0;
        std::uint64_t generation = 0; // of the connection it is attached to
    };

    // A free segment of at least `size` bytes, attached to `connection`, or a new one; nothing
    // when the server or this machine cannot share memory. Called with the connection's lock.
    Segment* acquire(xcb_connection_t* connection, std::size_t size);

    // An image on the segment's memory that hands the segment back once the image is gone.
    QImage wrap(Segment* segment, QSize size, QImage::Format format);

    // Gives a segment back; any thread.
    void release(Segment* segment);

    // Detaches the free segments but one, which is kept for the next capture. Called with the
    // connection's lock.
    void trim(xcb_connection_t* connection);

    // The connection is about to close, taking the server's side of every segment with it: free
    // segments go now, segments still held by images go when those are released.
    void forgetConnection();

private:
    static void destroy(Segment* segment, xcb_connection_t* connection);

    std::mutex mutex_;
    std::vector<Segment*> free_;
    std::uint64_t generation_ = 1;
};
