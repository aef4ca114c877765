#include "platform/png/HuffmanCode.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

namespace HuffmanCode {

namespace {

constexpr int kMaxSymbols = 320;
constexpr int kMaxCodeLength = 15;

// Depths of the leaves of an optimal Huffman tree, built with the two-queue method over the
// symbols sorted by frequency: leaves come from one queue, merged nodes from the other, and
// merged nodes are made in non-decreasing weight order.
void optimalDepths(const std::vector<int>& sortedSymbols,
                   std::span<const std::uint32_t> frequencies, std::vector<int>& depthOfLeaf) {
    const int n = int(sortedSymbols.size());
    std::vector<std::uint64_t> weight(std::size_t(2 * n));
    std::vector<int> parent(std::size_t(2 * n), -1);
    for (int i = 0; i < n; ++i) {
        weight[std::size_t(i)] = frequencies[std::size_t(sortedSymbols[std::size_t(i)])];
    }
    int nextLeaf = 0, nextMerged = n, created = n;
    const auto takeSmallest = [&]() {
        if (nextLeaf < n && (nextMerged >= created ||
                             weight[std::size_t(nextLeaf)] <= weight[std::size_t(nextMerged)])) {
            return nextLeaf++;
        }
        return nextMerged++;
    };
    while (created < 2 * n - 1) {
        const int a = takeSmallest(), b = takeSmallest();
        weight[std::size_t(created)] = weight[std::size_t(a)] + weight[std::size_t(b)];
        parent[std::size_t(a)] = parent[std::size_t(b)] = created;
        ++created;
    }
    // Parents are always created after their children, so one backward pass finds every depth.
    std::vector<int> depth(std::size_t(2 * n - 1), 0);
    for (int node = 2 * n - 3; node >= 0; --node) {
        depth[std::size_t(node)] = depth[std::size_t(parent[std::size_t(node)])] + 1;
    }
    depthOfLeaf.assign(depth.begin(), depth.begin() + n);
}

} // namespace

void buildLengths(std::span<const std::uint32_t> frequencies, int maxLength,
                  std::span<std::uint8_t> lengths) {
    assert(frequencies.size() == lengths.size() && frequencies.size() <= kMaxSymbols);
    assert(maxLength >= 1 && maxLength <= kMaxCodeLength);
    std::fill(lengths.begin(), lengths.end(), std::uint8_t(0));
    std::vector<int> used;
    used.reserve(frequencies.size());
    for (std::size_t s = 0; s < frequencies.size(); ++s) {
        if (frequencies[s] != 0) {
            used.push_back(int(s));
        }
    }
    if (used.empty()) {
        return;
    }
    if (used.size() == 1) {
        lengths[std::size_t(used.front())] = 1;
        return;
    }
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
        return frequencies[std::size_t(a)] < frequencies[std::size_t(b)];
    });
    std::vector<int> depth;
    optimalDepths(used, frequencies, depth);

    // Count leaves per depth, then move leaves up past the limit the way JPEG's encoder does
    // (ITU T.81 K.3): each step keeps the code complete.
    std::vector<int> count(
        std::size_t(std::max(*std::max_element(depth.begin(), depth.end()), maxLength) + 1), 0);
    for (int d : depth) {
        ++count[std::size_t(d)];
    }
    for (int d = int(count.size()) - 1; d > maxLength; --d) {
        while (count[std::size_t(d)] > 0) {
            int j = d - 2;
            while (count[std::size_t(j)] == 0) {
                --j;
            }
            count[std::size_t(d)] -= 2;
            count[std::size_t(d - 1)] += 1;
            count[std::size_t(j + 1)] += 2;
            count[std::size_t(j)] -= 1;
        }
    }
    // The most frequent symbols get the shortest codes.
    auto symbol = used.rbegin();
    for (int d = 1; d <= maxLength; ++d) {
        for (int k = 0; k < count[std::size_t(d)]; ++k, ++symbol) {
            lengths[std::size_t(*symbol)] = std::uint8_t(d);
        }
    }
}

void buildReversedCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    assert(lengths.size() == codes.size());
    std::array<int, kMaxCodeLength + 1> perLength{};
    for (std::uint8_t l : lengths) {
        ++perLength[l];
    }
    perLength[0] = 0;
    std::array<int, kMaxCodeLength + 1> next{};
    int code = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        code = (code + perLength[std::size_t(l - 1)]) << 1;
        next[std::size_t(l)] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (l == 0) {
            codes[s] = 0;
            continue;
        }
        const int c = next[std::size_t(l)]++;
        int reversed = 0;
        for (int bit = 0; bit < l; ++bit) {
            reversed |= ((c >> bit) & 1) << (l - 1 - bit);
        }
        codes[s] = std::uint16_t(reversed);
    }
}

} // namespace HuffmanCode
