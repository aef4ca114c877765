#include "platform/png/DeflateStream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Inflates a raw deflate stream with zlib, a decoder independent of ours; nothing on any error,
// on a stream that does not end with its final block, or on bytes left after it.
std::optional<Bytes> inflateRaw(const Bytes& compressed, std::size_t expectedSize) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        return std::nullopt;
    }
    Bytes out(expectedSize + 1);
    z.next_in = const_cast<std::uint8_t*>(compressed.data());
    z.avail_in = uInt(compressed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole ? std::optional(out) : std::nullopt;
}

Bytes compress(const Bytes& input) {
    DeflateStream stream;
    stream.write(input.data(), input.size());
    return stream.finish(true);
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out) {
        b = std::uint8_t(random());
    }
    return out;
}

// Rows like a filtered screenshot: runs of zeros, repeated short patterns, some noise.
Bytes screenLike(std::size_t n) {
    Bytes out(n);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t region = (i / 4096) % 4;
        out[i] = region == 0   ? 0
                 : region == 1 ? std::uint8_t("Pictavo window share "[i % 21])
                 : region == 2 ? std::uint8_t(random() % 4)
                               : std::uint8_t(i / 97);
    }
    return out;
}

// A block of text-like bytes repeated at exactly `period` bytes: a match at the window's edge.
Bytes repeatedAt(std::size_t period, std::size_t copies) {
    const Bytes block = randomBytes(period, 11);
    Bytes out;
    for (std::size_t c = 0; c < copies; ++c) {
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Literals and short copies from near back, never a full-length match: blocks whose
// literal/length alphabet ends early, as noisy images give.
Bytes shortRepeats(std::size_t n) {
    std::mt19937 random(9);
    Bytes out;
    while (out.size() < n) {
        if (out.size() < 1000 || random() % 3 == 0) {
            out.push_back(std::uint8_t(random()));
            continue;
        }
        const std::size_t from = out.size() - 1 - random() % 1000, length = 4 + random() % 17;
        for (std::size_t k = 0; k < length; ++k) {
            out.push_back(out[from + k]);
        }
    }
    return out;
}

// Three repeated bytes and one random one, over and over: a short match and a literal every
// four bytes, more of them in one pass than a block holds.
Bytes shortMatchesAndLiterals(std::size_t n) {
    std::mt19937 random(13);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = i % 4 == 3 ? std::uint8_t(random()) : std::uint8_t("RGB"[i % 4]);
    }
    return out;
}

// Noise long enough that the compressor stops looking at every byte, then screen content it
// must find the repeats in again.
Bytes noiseThenScreen(std::size_t noise, std::size_t screen) {
    Bytes out = randomBytes(noise, 17);
    const Bytes rest = screenLike(screen);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct StreamCase {
    const char* name;
    Bytes input;
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class DeflateRoundTrip : public testing::TestWithParam<StreamCase> {};

TEST_P(DeflateRoundTrip, inflatesToTheInput) {
    const Bytes& input = GetParam().input;
    const Bytes compressed = compress(input);
    const std::optional<Bytes> back = inflateRaw(compressed, input.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == input);
    // Never much larger than the input: incompressible data is stored as it is.
    EXPECT_LE(compressed.size(), input.size() + input.size() / 1000 + 16);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DeflateRoundTrip,
    testing::Values(StreamCase{"empty", {}}, StreamCase{"oneByte", {42}},
                    StreamCase{"threeBytes", {1, 2, 3}}, StreamCase{"zeros3MB", Bytes(3 << 20, 0)},
                    StreamCase{"noise300KB", randomBytes(300000, 1)},
                    StreamCase{"screenLike3MB", screenLike(3 << 20)},
                    StreamCase{"periodAtWindowEdge", repeatedAt(32768, 8)},
                    StreamCase{"periodPastWindow", repeatedAt(32769, 8)},
                    StreamCase{"periodOfOne", Bytes(70000, 0xab)},
                    StreamCase{"shortRepeats", shortRepeats(200000)},
                    StreamCase{"shortMatchesAndLiterals", shortMatchesAndLiterals(600000)},
                    StreamCase{"noiseThenScreen", noiseThenScreen(150000, 400000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeflateStream, compressesScreenContentWell) {
    const Bytes input = screenLike(1 << 20);
    EXPECT_LT(compress(input).size(), input.size() / 4);
}

TEST(DeflateStream, inputInPiecesOfAnySizeGivesTheSameData) {
    const Bytes input = screenLike(900000);
    DeflateStream stream;
    std::mt19937 random(3);
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t piece = std::min<std::size_t>(input.size() - at, 1 + random() % 40000);
        if (random() % 2 == 0) {
            std::memcpy(stream.reserve(piece), input.data() + at, piece);
            stream.commit(piece);
        } else {
            stream.write(input.data() + at, piece);
        }
        at += piece;
    }
    const std::optional<Bytes> back = inflateRaw(stream.finish(true), input.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == input);
}

// Two streams compressed apart, the first left open, read back as one stream: what lets a
// PNG be compressed on two cores.
TEST(DeflateStream, anOpenStreamIsFollowedByAnother) {
    for (const auto& [first, second] :
         {std::pair{screenLike(500000), randomBytes(70000, 5)}, std::pair{Bytes{}, Bytes(1000, 0)},
          std::pair{Bytes(1, 9), Bytes{}}, std::pair{randomBytes(100, 2), screenLike(300000)}}) {
        DeflateStream top, bottom;
        top.write(first.data(), first.size());
        bottom.write(second.data(), second.size());
        Bytes joined = top.finish(false);
        const Bytes rest = bottom.finish(true);
        joined.insert(joined.end(), rest.begin(), rest.end());
        Bytes expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        const std::optional<Bytes> back = inflateRaw(joined, expected.size());
        ASSERT_TRUE(back.has_value()) << first.size() << " + " << second.size();
        EXPECT_TRUE(*back == expected) << first.size() << " + " << second.size();
    }
}

} // namespace
