// The pool of shared-memory segments behind screenshots, on a real X connection: a segment is
// attached to the connection it was made on, and must die with it.
#include "platform/x11/ShmSegmentPool.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/shm.h>

namespace {

constexpr int side = 32;
constexpr std::size_t bytes = side * side * 4;

struct Connection {
    Connection() : connection(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(connection)) {
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        }
    }
    ~Connection() { xcb_disconnect(connection); }
    bool ok() const { return !xcb_connection_has_error(connection); }

    xcb_connection_t* connection;
    xcb_window_t root = 0;
};

// Whether the server writes the screen's top-left corner into `segment` through `c`: the bytes
// must then be the ones a plain GetImage of the same corner returns.
bool serverWritesInto(const Connection& c, const ShmSegmentPool::Segment& segment) {
    std::memset(segment.address, 0x5a, bytes);
    xcb_shm_get_image_reply_t* shared =
        xcb_shm_get_image_reply(c.connection,
                                xcb_shm_get_image(c.connection, c.root, 0, 0, side, side, ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, segment.xid, 0),
                                nullptr);
    const bool taken = shared != nullptr;
    std::free(shared);
    xcb_get_image_reply_t* plain = xcb_get_image_reply(
        c.connection,
        xcb_get_image(c.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, c.root, 0, 0, side, side, ~0u),
        nullptr);
    const bool same = plain != nullptr && xcb_get_image_data_length(plain) == int(bytes) &&
                      std::memcmp(xcb_get_image_data(plain), segment.address, bytes) == 0;
    std::free(plain);
    return taken && same;
}

} // namespace

TEST(ShmSegmentPool, aSegmentHeldAcrossAReconnectNeverServesTheNewConnection) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    ShmSegmentPool pool;
    auto first = std::make_unique<Connection>();
    ASSERT_TRUE(first->ok());
    ShmSegmentPool::Segment* held = pool.acquire(first->connection, bytes);
    ASSERT_NE(held, nullptr) << "the test server shares memory";
    EXPECT_TRUE(serverWritesInto(*first, *held));
    QImage screenshot = pool.wrap(held, QSize(side, side), QImage::Format_RGB32);

    // The connection drops while the screenshot is still held, and a new one is made.
    pool.forgetConnection();
    first.reset();
    Connection second;
    ASSERT_TRUE(second.ok());
    screenshot = QImage(); // now the old segment comes back

    // Every segment handed out from here on belongs to the new connection.
    std::vector<ShmSegmentPool::Segment*> taken;
    for (int i = 0; i < 3; ++i) {
        ShmSegmentPool::Segment* segment = pool.acquire(second.connection, bytes);
        ASSERT_NE(segment, nullptr);
        EXPECT_TRUE(serverWritesInto(second, *segment)) << "segment " << i;
        taken.push_back(segment);
    }
    for (ShmSegmentPool::Segment* segment : taken) {
        pool.release(segment);
    }
    pool.forgetConnection();
}
