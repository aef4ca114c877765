#include "platform/png/HuffmanCode.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Sum of 2^(limit - length) over used symbols: exactly 2^limit for a complete prefix code.
std::uint64_t kraftSum(const std::vector<std::uint8_t>& lengths, int limit) {
    std::uint64_t sum = 0;
    for (std::uint8_t l : lengths) {
        if (l > 0) {
            sum += std::uint64_t(1) << (limit - l);
        }
    }
    return sum;
}

std::vector<std::uint8_t> lengthsFor(const std::vector<std::uint32_t>& frequencies, int limit) {
    std::vector<std::uint8_t> lengths(frequencies.size());
    HuffmanCode::buildLengths(frequencies, limit, lengths);
    return lengths;
}

TEST(HuffmanCode, skewedFrequenciesStayWithinTheLimitAndComplete) {
    // Fibonacci weights make an unlimited Huffman tree as deep as there are symbols.
    std::vector<std::uint32_t> fibonacci = {1, 1};
    while (fibonacci.size() < 30) {
        fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    }
    for (int limit : {7, 15}) {
        const auto lengths = lengthsFor(fibonacci, limit);
        for (std::uint8_t l : lengths) {
            EXPECT_GE(l, 1);
            EXPECT_LE(l, limit);
        }
        EXPECT_EQ(kraftSum(lengths, limit), std::uint64_t(1) << limit) << "limit " << limit;
        // More frequent symbols never get longer codes.
        for (std::size_t s = 1; s < lengths.size(); ++s) {
            EXPECT_LE(lengths[s], lengths[s - 1]);
        }
    }
}

TEST(HuffmanCode, smallAlphabets) {
    EXPECT_EQ(lengthsFor({0, 0, 0}, 15), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(lengthsFor({0, 5, 0}, 15), (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(lengthsFor({3, 0, 9}, 15), (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(lengthsFor({1, 1, 2}, 15), (std::vector<std::uint8_t>{2, 2, 1}));
}

TEST(HuffmanCode, canonicalCodesMatchTheDeflateExample) {
    // RFC 1951 section 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give the codes 010, 011, 100,
    // 101, 110, 00, 1110, 1111, here bit-reversed.
    const std::vector<std::uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
    std::vector<std::uint16_t> codes(lengths.size());
    HuffmanCode::buildReversedCodes(lengths, codes);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111,
                                                 0b1111}));
}

} // namespace
