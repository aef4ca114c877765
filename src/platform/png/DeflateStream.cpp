#include "platform/png/DeflateStream.h"

#include "platform/png/HuffmanCode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kWindowSize = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
// Input kept unread at the end of a pass, so matches are not cut short by where a pass stops.
constexpr std::size_t kLookahead = kMaxMatch + 8;
constexpr std::size_t kWindowCapacity = kWindowSize + kLookahead + 2 * DeflateStream::kMaxWrite;
// Matches of four bytes and more are found through four-byte hashes, two candidates per bucket
// (a second probe finds about 3 % smaller files at little cost); three-byte ones through a table
// of their own, one candidate each. Filtered RGB repeats in three-byte pixels, and a table
// shared by both lengths would crowd out the longer matches.
constexpr int kHashBits = 15;
constexpr int kBucketWays = 2;
static_assert(kBucketWays == 2, "the bucket updates below shift exactly two entries");
constexpr int kShortHashBits = 14;
constexpr std::size_t kIndexedMatchLength = 8;
// Matches up to this long are taken only when their codes cost fewer bits than the literals
// they replace: on noisy photo pixels most short matches are chance repeats that cost more.
constexpr std::size_t kPricedMatchLength = 5;
// After this many positions in a row without a match worth taking, each further miss skips one
// more position (as LZ4 does): noise is coded as literals without probing every byte.
constexpr int kSkipShift = 3;
constexpr std::size_t kMaxSkip = 32;
// Literal prices come from every 16th byte of a pass: plenty for byte statistics.
constexpr std::size_t kPriceSampleStride = 16;
// A block's codes fit its own statistics; this many sequences keeps the header a small share.
constexpr std::size_t kMaxBlockSequences = std::size_t(1) << 16;
constexpr int kMaxStoredLength = 65535;
// The price in bits of a length or distance code the previous block did not use.
constexpr std::uint8_t kUnusedCodePrice = 12;

constexpr int kLiteralCodes = 286, kEndOfBlock = 256, kDistanceCodes = 30, kLengthCodes = 19;
constexpr std::array<std::uint8_t, kLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, kDistanceCodes> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, kDistanceCodes> kDistanceExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct CodeTables {
    std::array<std::uint8_t, kMaxMatch + 1> lengthCode{}; // match length -> index into the above
    // distance - 1 up to 256, then 256 + ((distance - 1) >> 7)
    std::array<std::uint8_t, 512> distanceCodeAt{};

    constexpr CodeTables() {
        for (std::size_t code = 0; code < kLengthBase.size(); ++code) {
            const int end = code + 1 < kLengthBase.size() ? kLengthBase[code + 1] : kMaxMatch + 1;
            for (int length = kLengthBase[code]; length < end; ++length) {
                lengthCode[std::size_t(length)] = std::uint8_t(code);
            }
        }
        lengthCode[kMaxMatch] = 28; // 258 has its own code, not 227's with all extra bits set
        for (std::size_t code = 0; code < kDistanceBase.size(); ++code) {
            const int end = code + 1 < kDistanceBase.size() ? kDistanceBase[code + 1] : 32769;
            for (int distance = kDistanceBase[code]; distance < end; ++distance) {
                const std::size_t i = std::size_t(distance - 1);
                distanceCodeAt[i < 256 ? i : 256 + (i >> 7)] = std::uint8_t(code);
            }
        }
    }

    // One table and a select, no branch: near and far distances come in no predictable order.
    int distanceCode(unsigned distance) const {
        const unsigned i = distance - 1;
        return distanceCodeAt[i < 256 ? i : 256 + (i >> 7)];
    }
};
constexpr CodeTables kTables;

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t hashOf(std::uint32_t fourBytes) {
    return (fourBytes * 2654435761u) >> (32 - kHashBits);
}

// The first three of four loaded bytes, whatever the byte order.
constexpr std::uint32_t kFirstThree =
    std::endian::native == std::endian::little ? 0x00ffffffu : 0xffffff00u;

inline std::uint32_t shortHashOf(std::uint32_t fourBytes) {
    return ((fourBytes & kFirstThree) * 2654435761u) >> (32 - kShortHashBits);
}

inline void storeLittleEndian(std::uint8_t* out, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, 8);
    } else {
        for (int k = 0; k < 8; ++k) {
            out[k] = std::uint8_t(v >> (8 * k));
        }
    }
}

// How many bytes from `a` and `b` agree, up to `limit`; eight compared at a time.
inline std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
        const std::uint64_t diff = load64(a + n) ^ load64(b + n);
        if (diff != 0) {
            return n + std::size_t(__builtin_ctzll(diff) >> 3);
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// Code lengths of both alphabets as the run-length coded sequence a dynamic block header carries.
struct CodeLengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

std::size_t runLengthCode(const std::uint8_t* lengths, std::size_t count, CodeLengthSymbol* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count;) {
        const std::uint8_t value = lengths[i];
        std::size_t run = 1;
        while (i + run < count && lengths[i + run] == value) {
            ++run;
        }
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
                out[n++] = {18, std::uint8_t(std::min<std::size_t>(run, 138) - 11)};
            }
            if (run >= 3) {
                out[n++] = {17, std::uint8_t(run - 3)};
                run = 0;
            }
        } else {
            out[n++] = {value, 0};
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
                out[n++] = {16, std::uint8_t(std::min<std::size_t>(run, 6) - 3)};
            }
        }
        for (; run > 0; --run) {
            out[n++] = {value, 0};
        }
    }
    return n;
}

constexpr int codeLengthExtraBits(int symbol) {
    return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

// Decoders reject an incomplete code with more than one symbol, and a code of one symbol is a
// special case some of them mishandle: every alphabet gets at least two used symbols.
void useAtLeastTwo(std::uint32_t* frequencies, int count) {
    int used = 0;
    for (int s = 0; s < count; ++s) {
        used += frequencies[s] != 0;
    }
    for (int s = 0; s < count && used < 2; ++s) {
        if (frequencies[s] == 0) {
            frequencies[s] = 1;
            ++used;
        }
    }
}

} // namespace

DeflateStream::DeflateStream()
    : window_(new std::uint8_t[kWindowCapacity]),
      hashHeads_(std::size_t(kBucketWays) << kHashBits, 0),
      shortHeads_(std::size_t(1) << kShortHashBits, 0), sequences_(kMaxBlockSequences + 1) {
    // Before any block has been coded: about what the fixed codes would cost.
    literalInputBits_.fill(8);
    literalCodeBits_.fill(8);
    literalPrices_.fill(8);
    for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        lengthPrices_[length] = std::uint8_t(7 + kLengthExtraBits[kTables.lengthCode[length]]);
    }
    for (std::size_t code = 0; code < kDistanceCodes; ++code) {
        distancePrices_[code] = std::uint8_t(5 + kDistanceExtraBits[code]);
    }
}

std::uint8_t* DeflateStream::reserve(std::size_t size) {
    assert(size <= kMaxWrite);
    if (filled_ + size > kWindowCapacity) {
        compressPass(false);
        slideWindow();
    }
    return window_.get() + filled_;
}

void DeflateStream::commit(std::size_t size) {
    assert(filled_ + size <= kWindowCapacity);
    filled_ += size;
}

void DeflateStream::write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t piece = std::min(size, kMaxWrite);
        std::memcpy(reserve(piece), data, piece);
        commit(piece);
        data += piece;
        size -= piece;
    }
}

std::vector<std::uint8_t> DeflateStream::finish(bool last) {
    compressPass(true);
    if (last || position_ > blockStart_) {
        writeBlock(last);
    }
    if (!last) {
        // An empty stored block: three header bits, then alignment, then LEN 0 and NLEN ~0.
        ensureOutputRoom(16);
        putBits(0, 3);
        alignToByte();
        ensureOutputRoom(4);
        const std::uint8_t empty[4] = {0, 0, 0xff, 0xff};
        std::memcpy(out_.data() + outSize_, empty, 4);
        outSize_ += 4;
    } else {
        alignToByte();
    }
    out_.resize(outSize_);
    return std::move(out_);
}

// A literal's price is the mean of two guesses: its share of the input about to be compressed
// (which undercounts the bytes that mostly go into matches, zeros above all) and its code in the
// last block (which would favour whatever that block chose, if it were the only guess).
void DeflateStream::priceLiterals(const std::uint8_t* data, std::size_t size) {
    // Four tables, so runs of one byte value do not wait on their own counts.
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    std::size_t k = 0;
    for (; k + 3 * kPriceSampleStride < size; k += 4 * kPriceSampleStride) {
        ++counts[0][data[k]];
        ++counts[1][data[k + kPriceSampleStride]];
        ++counts[2][data[k + 2 * kPriceSampleStride]];
        ++counts[3][data[k + 3 * kPriceSampleStride]];
    }
    const std::uint32_t total = std::uint32_t(k / kPriceSampleStride);
    if (total < 1024) {
        return; // too few to judge by; the prices so far stand
    }
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint32_t count = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
        const double bits = count == 0 ? 15 : std::log2(double(total) / count);
        literalInputBits_[b] = std::uint8_t(std::clamp(std::lround(bits), 1l, 15l));
        if (!codedABlock_) {
            literalCodeBits_[b] = literalInputBits_[b]; // no code to go by yet
        }
        literalPrices_[b] = std::uint8_t((literalInputBits_[b] + literalCodeBits_[b] + 1) / 2);
    }
}

void DeflateStream::compressPass(bool toTheEnd) {
    std::uint8_t* const w = window_.get();
    const std::size_t end = filled_;
    const std::size_t limit = toTheEnd ? end : (end > kLookahead ? end - kLookahead : 0);
    if (position_ >= limit) {
        return;
    }
    priceLiterals(w + position_, limit - position_);
    const std::uint32_t base = std::uint32_t(windowStart_);
    std::uint32_t* const heads = hashHeads_.data();
    std::uint32_t* const shortHeads = shortHeads_.data();
    const auto insert = [&](std::size_t k) {
        const std::uint32_t bytes = load32(w + k);
        std::uint32_t* bucket = heads + kBucketWays * hashOf(bytes);
        bucket[1] = bucket[0];
        bucket[0] = base + std::uint32_t(k);
        shortHeads[shortHashOf(bytes)] = base + std::uint32_t(k);
    };
    // Whether a short match's codes cost fewer bits than its bytes as literals.
    const auto worthTaking = [&](std::size_t at, std::size_t length, std::uint32_t distance) {
        unsigned literalBits = 0;
        for (std::size_t k = 0; k < length; ++k) {
            literalBits += literalPrices_[w[at + k]];
        }
        return unsigned(lengthPrices_[length]) + distancePrices_[kTables.distanceCode(distance)] <
               literalBits;
    };
    std::size_t i = position_;
    std::size_t misses = 0;
    while (i < limit) {
        if (sequenceCount_ == kMaxBlockSequences) {
            position_ = i;
            writeBlock(false);
        }
        if (i + 4 > end) {
            ++i; // the last bytes of the stream go out as literals
            continue;
        }
        const std::uint32_t bytes = load32(w + i);
        std::uint32_t* bucket = heads + kBucketWays * hashOf(bytes);
        std::uint32_t* shortHead = shortHeads + shortHashOf(bytes);
        const std::uint32_t here = base + std::uint32_t(i);
        const std::size_t maxLength = std::min(kMaxMatch, end - i);
        std::size_t length = 0;
        std::uint32_t distance = 0;
        // Stream offsets are kept modulo 2^32; a stale entry can only point at bytes that do
        // not match, or outside the window, and is then turned down below.
        for (int way = 0; way < kBucketWays; ++way) {
            const std::uint32_t d = here - bucket[way];
            if (d - 1 < kWindowSize && d <= i && load32(w + i - d) == bytes) {
                const std::size_t l = 4 + commonLength(w + i + 4, w + i + 4 - d, maxLength - 4);
                if (l > length) {
                    length = l;
                    distance = d;
                    if (l == maxLength) {
                        break;
                    }
                }
            }
        }
        if (length == 0) {
            const std::uint32_t d = here - *shortHead;
            if (d - 1 < kWindowSize && d <= i && ((load32(w + i - d) ^ bytes) & kFirstThree) == 0) {
                length = 3 + commonLength(w + i + 3, w + i + 3 - d, maxLength - 3);
                distance = d;
            }
        }
        bucket[1] = bucket[0];
        bucket[0] = here;
        *shortHead = here;
        if (length > 0 && length <= kPricedMatchLength && !worthTaking(i, length, distance)) {
            length = 0;
        }
        if (length == 0) {
            ++misses;
            i += 1 + std::min(misses >> kSkipShift, kMaxSkip);
            continue;
        }
        misses = 0;
        sequences_[sequenceCount_++] = {std::uint32_t(i - literalStart_), std::uint16_t(length),
                                        std::uint16_t(distance)};
        const std::size_t stop = std::min(i + length, end - 4 + 1);
        // Short matches are where the next repeat most likely starts; long ones are runs,
        // and their last position is enough to keep the run going.
        if (length <= kIndexedMatchLength) {
            for (std::size_t k = i + 1; k < stop; ++k) {
                insert(k);
            }
        } else if (stop > i + 2) {
            insert(stop - 1);
        }
        i += length;
        literalStart_ = i;
    }
    position_ = std::min(i, end);
}

void DeflateStream::slideWindow() {
    if (position_ <= kWindowSize) {
        return;
    }
    // A block is written whole while its input is still here, in case it is stored raw.
    if (position_ > blockStart_) {
        writeBlock(false);
    }
    const std::size_t drop = position_ - kWindowSize;
    std::memmove(window_.get(), window_.get() + drop, filled_ - drop);
    windowStart_ += drop;
    filled_ -= drop;
    position_ -= drop;
    blockStart_ -= drop;
    literalStart_ -= drop;
}

void DeflateStream::writeBlock(bool last) {
    // The literals since the last match close the block.
    if (position_ > literalStart_) {
        sequences_[sequenceCount_++] = {std::uint32_t(position_ - literalStart_), 0, 0};
        literalStart_ = position_;
    }
    writeHuffmanBlock(last);
    sequenceCount_ = 0;
    blockStart_ = position_;
}

void DeflateStream::writeHuffmanBlock(bool last) {
    const std::span<const Sequence> sequences(sequences_.data(), sequenceCount_);
    const std::uint8_t* const blockInput = window_.get() + blockStart_;
    std::array<std::uint32_t, kLiteralCodes> literalFrequencies{};
    std::array<std::uint32_t, kDistanceCodes> distanceFrequencies{};
    {
        // Literal runs are short on photos: two tables let neighbouring counts run in parallel.
        std::array<std::array<std::uint32_t, 256>, 2> byteCounts{};
        const std::uint8_t* in = blockInput;
        for (const Sequence& s : sequences) {
            const std::uint8_t* literalEnd = in + s.literals;
            for (; in + 2 <= literalEnd; in += 2) {
                ++byteCounts[0][in[0]];
                ++byteCounts[1][in[1]];
            }
            if (in < literalEnd) {
                ++byteCounts[0][*in++];
            }
            if (s.length > 0) {
                ++literalFrequencies[257 + kTables.lengthCode[s.length]];
                ++distanceFrequencies[std::size_t(kTables.distanceCode(s.distance))];
                in += s.length;
            }
        }
        for (std::size_t b = 0; b < 256; ++b) {
            literalFrequencies[b] = byteCounts[0][b] + byteCounts[1][b];
        }
    }
    literalFrequencies[kEndOfBlock] = 1;
    useAtLeastTwo(literalFrequencies.data(), kLiteralCodes);
    useAtLeastTwo(distanceFrequencies.data(), kDistanceCodes);

    std::array<std::uint8_t, kLiteralCodes> literalLengths{};
    std::array<std::uint8_t, kDistanceCodes> distanceLengths{};
    HuffmanCode::buildLengths(literalFrequencies, 15, literalLengths);
    HuffmanCode::buildLengths(distanceFrequencies, 15, distanceLengths);
    // The next block's literals and matches are priced with these codes.
    codedABlock_ = true;
    for (std::size_t b = 0; b < 256; ++b) {
        literalCodeBits_[b] = literalLengths[b] != 0 ? literalLengths[b] : 15;
        literalPrices_[b] = std::uint8_t((literalInputBits_[b] + literalCodeBits_[b] + 1) / 2);
    }
    for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        const std::size_t code = kTables.lengthCode[length];
        const std::uint8_t bits = literalLengths[257 + code];
        lengthPrices_[length] =
            std::uint8_t((bits != 0 ? bits : kUnusedCodePrice) + kLengthExtraBits[code]);
    }
    for (std::size_t code = 0; code < kDistanceCodes; ++code) {
        const std::uint8_t bits = distanceLengths[code];
        distancePrices_[code] =
            std::uint8_t((bits != 0 ? bits : kUnusedCodePrice) + kDistanceExtraBits[code]);
    }
    int literalCount = kLiteralCodes, distanceCount = kDistanceCodes;
    while (literalCount > 257 && literalLengths[std::size_t(literalCount - 1)] == 0) {
        --literalCount;
    }
    while (distanceCount > 1 && distanceLengths[std::size_t(distanceCount - 1)] == 0) {
        --distanceCount;
    }
    // The header carries both alphabets' lengths as one sequence.
    std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
    std::copy_n(literalLengths.begin(), literalCount, lengths.begin());
    std::copy_n(distanceLengths.begin(), distanceCount, lengths.begin() + literalCount);

    std::array<CodeLengthSymbol, kLiteralCodes + kDistanceCodes> header;
    const std::size_t headerSymbols =
        runLengthCode(lengths.data(), std::size_t(literalCount + distanceCount), header.data());
    std::array<std::uint32_t, kLengthCodes> codeLengthFrequencies{};
    for (std::size_t k = 0; k < headerSymbols; ++k) {
        ++codeLengthFrequencies[header[k].symbol];
    }
    useAtLeastTwo(codeLengthFrequencies.data(), kLengthCodes);
    std::array<std::uint8_t, kLengthCodes> codeLengthLengths{};
    HuffmanCode::buildLengths(codeLengthFrequencies, 7, codeLengthLengths);
    int codeLengthCount = kLengthCodes;
    while (codeLengthCount > 4 &&
           codeLengthLengths[kCodeLengthOrder[std::size_t(codeLengthCount - 1)]] == 0) {
        --codeLengthCount;
    }

    // The block's exact size, to choose between it and storing the input raw.
    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(codeLengthCount);
    for (int s = 0; s < kLengthCodes; ++s) {
        bits += std::uint64_t(codeLengthFrequencies[std::size_t(s)]) *
                (codeLengthLengths[std::size_t(s)] + std::uint64_t(codeLengthExtraBits(s)));
    }
    for (int s = 0; s < kLiteralCodes; ++s) {
        const std::uint64_t extra = s > 256 ? kLengthExtraBits[std::size_t(s - 257)] : 0;
        bits += literalFrequencies[std::size_t(s)] * (literalLengths[std::size_t(s)] + extra);
    }
    for (int s = 0; s < kDistanceCodes; ++s) {
        bits += distanceFrequencies[std::size_t(s)] *
                std::uint64_t(distanceLengths[std::size_t(s)] + kDistanceExtraBits[std::size_t(s)]);
    }
    const std::size_t inputSize = position_ - blockStart_;
    const std::uint64_t storedBits = (inputSize + 5 * (inputSize / kMaxStoredLength + 1)) * 8 + 7;
    if (storedBits < bits) {
        writeStoredBlocks(blockInput, inputSize, last);
        return;
    }

    std::array<std::uint16_t, kLiteralCodes> literalCodes;
    std::array<std::uint16_t, kDistanceCodes> distanceCodes;
    std::array<std::uint16_t, kLengthCodes> codeLengthCodes;
    HuffmanCode::buildReversedCodes(literalLengths, literalCodes);
    HuffmanCode::buildReversedCodes(distanceLengths, distanceCodes);
    HuffmanCode::buildReversedCodes(codeLengthLengths, codeLengthCodes);

    ensureOutputRoom(std::size_t(bits / 8) + 16);
    putBits(last ? 1 : 0, 1);
    putBits(2, 2); // dynamic Huffman codes
    putBits(std::uint32_t(literalCount - 257), 5);
    putBits(std::uint32_t(distanceCount - 1), 5);
    putBits(std::uint32_t(codeLengthCount - 4), 4);
    for (int k = 0; k < codeLengthCount; ++k) {
        putBits(codeLengthLengths[kCodeLengthOrder[std::size_t(k)]], 3);
    }
    for (std::size_t k = 0; k < headerSymbols; ++k) {
        const CodeLengthSymbol& h = header[k];
        putBits(codeLengthCodes[h.symbol], codeLengthLengths[h.symbol]);
        putBits(h.extra, codeLengthExtraBits(h.symbol));
    }
    // Every match length's code and extra bits, ready to write in one go.
    std::array<std::uint32_t, kMaxMatch + 1> lengthBits{};
    std::array<std::uint8_t, kMaxMatch + 1> lengthBitCount{};
    for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        const std::size_t code = kTables.lengthCode[length];
        const int symbol = 257 + int(code);
        lengthBits[length] = std::uint32_t(literalCodes[std::size_t(symbol)]) |
                             std::uint32_t(length - kLengthBase[code])
                                 << literalLengths[std::size_t(symbol)];
        lengthBitCount[length] =
            std::uint8_t(literalLengths[std::size_t(symbol)] + kLengthExtraBits[code]);
    }
    // The symbols' bits go out through locals: stores through the byte pointer would otherwise
    // make the compiler reload the bit buffer's members for every symbol.
    std::uint64_t bitBuffer = bitBuffer_;
    int bitCount = bitCount_;
    std::uint8_t* out = out_.data() + outSize_;
    const auto flush = [&] {
        storeLittleEndian(out, bitBuffer);
        const int whole = bitCount >> 3;
        out += whole;
        bitBuffer >>= 8 * whole;
        bitCount &= 7;
    };
    const auto add = [&](std::uint64_t bits, int count) {
        bitBuffer |= bits << bitCount;
        bitCount += count;
    };
    const std::uint8_t* in = blockInput;
    for (const Sequence& s : sequences) {
        // At most seven bits wait in the buffer, so three literals of up to 15 bits fit it.
        const std::uint8_t* literalEnd = in + s.literals;
        for (; in + 3 <= literalEnd; in += 3) {
            add(literalCodes[in[0]], literalLengths[in[0]]);
            add(literalCodes[in[1]], literalLengths[in[1]]);
            add(literalCodes[in[2]], literalLengths[in[2]]);
            flush();
        }
        for (; in < literalEnd; ++in) {
            add(literalCodes[*in], literalLengths[*in]);
            flush();
        }
        if (s.length == 0) {
            continue;
        }
        const std::size_t code = std::size_t(kTables.distanceCode(s.distance));
        const int countOfLength = lengthBitCount[s.length];
        const std::uint64_t distanceBits =
            std::uint64_t(distanceCodes[code]) | std::uint64_t(s.distance - kDistanceBase[code])
                                                     << distanceLengths[code];
        add(lengthBits[s.length] | distanceBits << countOfLength,
            countOfLength + distanceLengths[code] + kDistanceExtraBits[code]);
        flush();
        in += s.length;
    }
    bitBuffer_ = bitBuffer;
    bitCount_ = bitCount;
    outSize_ = std::size_t(out - out_.data());
    putBits(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
}

void DeflateStream::writeStoredBlocks(const std::uint8_t* data, std::size_t size, bool last) {
    ensureOutputRoom(size + 5 * (size / kMaxStoredLength + 1) + 16);
    do {
        const std::size_t piece = std::min<std::size_t>(size, kMaxStoredLength);
        putBits(last && piece == size ? 1 : 0, 1);
        putBits(0, 2);
        alignToByte();
        std::uint8_t* out = out_.data() + outSize_;
        out[0] = std::uint8_t(piece);
        out[1] = std::uint8_t(piece >> 8);
        out[2] = std::uint8_t(~piece);
        out[3] = std::uint8_t(~piece >> 8);
        std::memcpy(out + 4, data, piece);
        outSize_ += 4 + piece;
        data += piece;
        size -= piece;
    } while (size > 0);
}

// Stores all eight bytes of the bit buffer every time and moves on by the whole bytes in it:
// no branch, and at most seven bits stay behind, so a put of up to 56 bits always fits (a
// match's length and distance codes with their extra bits take at most 48).
inline void DeflateStream::putBits(std::uint64_t bits, int count) {
    bitBuffer_ |= bits << bitCount_;
    bitCount_ += count;
    storeLittleEndian(out_.data() + outSize_, bitBuffer_);
    const int whole = bitCount_ >> 3;
    outSize_ += std::size_t(whole);
    bitBuffer_ >>= 8 * whole;
    bitCount_ &= 7;
}

void DeflateStream::alignToByte() {
    ensureOutputRoom(8);
    if (bitCount_ > 0) {
        out_[outSize_++] = std::uint8_t(bitBuffer_);
    }
    bitBuffer_ = 0;
    bitCount_ = 0;
}

void DeflateStream::ensureOutputRoom(std::size_t bytes) {
    // Room for the bit buffer's pending bytes too.
    const std::size_t needed = outSize_ + bytes + 8;
    if (out_.size() < needed) {
        out_.resize(std::max(needed, out_.size() * 2));
    }
}
