/*
 * Hands out MIT-SHM segments, reusing the smallest free one that fits or else creating, mapping
 * and attaching a new one. An image wrapped on a segment returns it through `release` when the
 * image's last copy goes. A generation counter, raised by `forgetConnection`, marks segments of an
 * earlier connection so they are destroyed instead of pooled. `trim` keeps only the largest free
 * segment.
 */
#include "platform/x11/ShmSegmentPool.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

ShmSegmentPool::Segment* ShmSegmentPool::acquire(xcb_connection_t* connection, std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        // The smallest free segment that fits, so a small capture leaves a big one for later.
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            // Example: with free segments of 8 MB and 33 MB, a request for 8 MB takes the 8 MB one
            // and a request for 9 MB takes the 33 MB one.
            if ((*it)->size >= size && (best == free_.end() || (*it)->size < (*best)->size)) {
                best = it;
            }
        }
        if (best != free_.end()) {
            Segment* segment = *best;
            free_.erase(best);
            return segment;
        }
    }
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        return nullptr;
    }
    void* address = shmat(id, nullptr, 0);
    // Done before the shmat check, so a segment that failed to map is removed as well.
    shmctl(id, IPC_RMID, nullptr); // freed by the kernel once both sides detach
    if (address == reinterpret_cast<void*>(-1)) {
        return nullptr;
    }
    const std::uint32_t xid = xcb_generate_id(connection);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Read before the attach, so if the connection is forgotten meanwhile, the segment carries
        // the old generation and is destroyed on release.
        generation = generation_;
    }
    xcb_generic_error_t* failure = xcb_request_check(
        connection, xcb_shm_attach_checked(connection, xid, std::uint32_t(id), 0));
    if (failure != nullptr) {
        std::free(failure);
        shmdt(address);
        return nullptr;
    }
    return new Segment{xid, static_cast<std::uint8_t*>(address), size, generation};
}

QImage ShmSegmentPool::wrap(Segment* segment, QSize size, QImage::Format format) {
    struct Handle {
        ShmSegmentPool* pool;
        Segment* segment;
    };
    auto* handle = new Handle{this, segment};
    // The stride is four bytes per pixel, so `format` must use 32 bits per pixel and `size` must
    // fit within the segment.
    return QImage(
        segment->address, size.width(), size.height(), qsizetype(size.width()) * 4, format,
        [](void* info) {
            auto* h = static_cast<Handle*>(info);
            h->pool->release(h->segment);
            delete h;
        },
        handle);
}

void ShmSegmentPool::release(Segment* segment) {
    {
        std::lock_guard lock(mutex_);
        if (segment->generation == generation_) {
            free_.push_back(segment);
            return;
        }
    }
    destroy(segment, nullptr); // its connection, and the server's side, are gone
}

void ShmSegmentPool::trim(xcb_connection_t* connection) {
    std::vector<Segment*> extra;
    {
        std::lock_guard lock(mutex_);
        if (free_.size() <= 1) {
            return;
        }
        // Keep the largest: it serves any capture up to its size.
        std::sort(free_.begin(), free_.end(),
                  [](const Segment* a, const Segment* b) { return a->size > b->size; });
        extra.assign(free_.begin() + 1, free_.end());
        free_.resize(1);
    }
    for (Segment* segment : extra) {
        destroy(segment, connection);
    }
}

void ShmSegmentPool::forgetConnection() {
    std::vector<Segment*> all;
    {
        std::lock_guard lock(mutex_);
        // Segments still held by images keep the old generation, so `release` destroys them
        // instead of pooling them.
        ++generation_;
        all.swap(free_);
    }
    for (Segment* segment : all) {
        destroy(segment, nullptr);
    }
}

void ShmSegmentPool::destroy(Segment* segment, xcb_connection_t* connection) {
    // With no connection, or a broken one, only the local mapping is dropped.
    if (connection != nullptr && !xcb_connection_has_error(connection)) {
        xcb_shm_detach(connection, segment->xid);
        xcb_flush(connection);
    }
    shmdt(segment->address);
    delete segment;
}
