#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A raw deflate (RFC 1951) compressor made for filtered screen images, fed a row at a time.
// Screen content is mostly runs and repeats: a match is found from a two-entry hash bucket (or a
// table of three-byte repeats, the size of an RGB pixel) and extended eight bytes at a time, and
// positions inside long matches are not indexed, so flat areas cost next to nothing. Photos are
// mostly noise: a short match is taken only where its codes cost less than the literals, and a
// long stretch without one is skimmed rather than probed at every byte. Greedy, like zlib's
// fastest levels, and smaller. Each block gets its own Huffman codes, or is stored raw when that
// is smaller. Only a window and one pass of input are buffered, however large the image.
// Not thread-safe; one stream per thread.
class DeflateStream {
public:
    // Most bytes one reserve() may ask for.
    static constexpr std::size_t kMaxWrite = std::size_t(1) << 18;

    DeflateStream();

    // Room for the next `size` bytes of input (at most kMaxWrite); commit() says how many were
    // written there. Lets the caller produce input in place, without a copy.
    std::uint8_t* reserve(std::size_t size);
    void commit(std::size_t size);

    void write(const std::uint8_t* data, std::size_t size);

    // Compresses the rest and hands over the compressed bytes; the stream is spent afterwards.
    // With `last`, the final block closes the deflate stream. Without it the stream stays open and
    // ends on a byte boundary (as zlib's sync flush), so the output of another stream, one that
    // starts with an empty window, can follow it directly as the rest of the same stream.
    std::vector<std::uint8_t> finish(bool last);

private:
    // Literals since the previous match, then a match (none in a block's last sequence). The
    // literals are read from the window when the block is written.
    struct Sequence {
        std::uint32_t literals;
        std::uint16_t length;
        std::uint16_t distance;
    };

    void priceLiterals(const std::uint8_t* data, std::size_t size);
    void compressPass(bool toTheEnd);
    void slideWindow();
    void writeBlock(bool last);
    void writeHuffmanBlock(bool last);
    void writeStoredBlocks(const std::uint8_t* data, std::size_t size, bool last);
    void putBits(std::uint64_t bits, int count);
    void alignToByte();
    void ensureOutputRoom(std::size_t bytes);

    std::unique_ptr<std::uint8_t[]> window_; // not zeroed: only bytes already written are read
    std::size_t windowStart_ = 0;            // stream offset of window_[0]
    std::size_t filled_ = 0;                 // bytes of input in the window
    std::size_t position_ = 0;               // next window index to compress
    std::size_t blockStart_ = 0;             // window index where the pending block's input begins
    std::size_t literalStart_ = 0;           // window index where the pending literals begin
    std::vector<std::uint32_t> hashHeads_;
    std::vector<std::uint32_t> shortHeads_;

    std::vector<Sequence> sequences_;
    std::size_t sequenceCount_ = 0;
    // What a literal byte, a match length and a distance code are expected to cost, in bits.
    std::array<std::uint8_t, 256> literalInputBits_{};
    std::array<std::uint8_t, 256> literalCodeBits_{};
    std::array<std::uint8_t, 256> literalPrices_{};
    bool codedABlock_ = false;
    std::array<std::uint8_t, 259> lengthPrices_{};
    std::array<std::uint8_t, 30> distancePrices_{};

    std::vector<std::uint8_t> out_;
    std::size_t outSize_ = 0;
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};
