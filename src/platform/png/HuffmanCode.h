#pragma once

#include <cstdint>
#include <span>

// Canonical, length-limited Huffman codes as deflate (RFC 1951) needs them.
namespace HuffmanCode {

// Fills `lengths` (same size as `frequencies`) with code lengths of at most `maxLength` bits that
// minimise the coded size under that limit's usual heuristic; unused symbols get 0. With two or
// more used symbols the code is complete (every decoder accepts it); one used symbol gets 1 bit.
void buildLengths(std::span<const std::uint32_t> frequencies, int maxLength,
                  std::span<std::uint8_t> lengths);

// The canonical codes for `lengths`, bit-reversed so they can be written least significant bit
// first, as deflate's bit stream stores Huffman codes.
void buildReversedCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

} // namespace HuffmanCode
