#include "sharing/ScreenTextLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

// Neighbouring pixels this close belong to one flat area: enough for the gentle gradients of
// button faces, far less than the step at the edge of a glyph.
constexpr int flatTolerance = 2;
// Fills this close are one fill: the two ends of a button's gradient, a row and its focus tint.
constexpr int sameFill = 24;
// Words of a line are closer than this many line heights; menu shortcuts and table columns are
// usually farther, and read better as pieces of their own (the engine's blanks stay honest).
constexpr double maxGapInLineHeights = 1.5;

int difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

int distance(QRgb a, QRgb b) {
    const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
    return int(std::lround(std::sqrt(double(r * r + g * g + bl * bl))));
}

class DisjointSets {
public:
    int add() {
        parent_.push_back(int(parent_.size()));
        return int(parent_.size()) - 1;
    }
    int find(int x) {
        while (parent_[size_t(x)] != x) {
            parent_[size_t(x)] = parent_[size_t(parent_[size_t(x)])];
            x = parent_[size_t(x)];
        }
        return x;
    }
    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) {
            parent_[size_t(std::max(a, b))] = std::min(a, b);
        }
    }
    size_t size() const { return parent_.size(); }

private:
    std::vector<int> parent_;
};

// A horizontal stretch of one row; `set` is its entry in the disjoint sets.
struct Run {
    int x0;
    int x1; // inclusive
    int set;
};

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void add(int x0, int x1, int y) {
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    void add(const Box& other) {
        left = std::min(left, other.left);
        right = std::max(right, other.right);
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
    }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    QRect rect() const { return QRect(QPoint(left, top), QPoint(right, bottom)); }
};

// Colours of the fills a glyph touches, with how often; a few are enough to tell one fill from
// two.
struct FillVotes {
    std::array<QRgb, 4> colour{};
    std::array<int, 4> count{};
    int used = 0;
    void add(QRgb c, int n = 1) {
        for (int i = 0; i < used; ++i) {
            if (difference(colour[size_t(i)], c) <= 16) {
                count[size_t(i)] += n;
                return;
            }
        }
        if (used < 4) {
            colour[size_t(used)] = c;
            count[size_t(used)] = n;
            ++used;
        }
    }
    int total() const { return std::accumulate(count.begin(), count.begin() + used, 0); }
    int best() const {
        return int(std::max_element(count.begin(), count.begin() + used) - count.begin());
    }
};

// Labels the runs of one pass; `joins(above, here, x)` says whether two overlapping runs of
// neighbouring rows connect. `reach` 0 connects runs that share a column, 1 also diagonal ones.
template <typename StartsRun, typename Joins>
std::vector<Run> labelRuns(int width, int height, std::vector<size_t>& rowStart, DisjointSets& sets,
                           StartsRun continues, Joins joins, int reach) {
    std::vector<Run> runs;
    rowStart.assign(size_t(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        rowStart[size_t(y)] = runs.size();
        int x = 0;
        while (x < width) {
            int start = x;
            if (!continues(y, x, x)) { // not part of this pass
                ++x;
                continue;
            }
            while (x + 1 < width && continues(y, x, x + 1)) {
                ++x;
            }
            runs.push_back({start, x, sets.add()});
            ++x;
        }
        if (y == 0) {
            continue;
        }
        size_t a = rowStart[size_t(y) - 1];
        const size_t aEnd = rowStart[size_t(y)];
        size_t b = rowStart[size_t(y)];
        const size_t bEnd = runs.size();
        while (a < aEnd && b < bEnd) {
            const Run& above = runs[a];
            const Run& here = runs[b];
            const int lo = std::max(above.x0, here.x0 - reach);
            const int hi = std::min(above.x1, here.x1 + reach);
            if (lo <= hi && joins(y, std::max(lo, here.x0), std::max(lo, above.x0))) {
                sets.unite(above.set, here.set);
            }
            if (above.x1 < here.x1) {
                ++a;
            } else {
                ++b;
            }
        }
    }
    rowStart[size_t(height)] = runs.size();
    return runs;
}

} // namespace

struct ScreenTextLayout::Component {
    Box box;
    int area = 0;
    FillVotes fills;
    bool boundary = false;  // touches two different fills: the edge of a shape, not a glyph
    int contrast = 0;       // the largest distance of its colours from its fill
    int ruleSides = 0;      // bit set: rules touching it above, below, left, right
    bool indicator = false; // a check box and its mark
    int line = -1;
};

ScreenTextLayout::ScreenTextLayout(const QImage& image)
    : image_(image.convertToFormat(QImage::Format_RGB32)), width_(image_.width()),
      height_(image_.height()) {
    if (image_.isNull() || width_ < 1 || height_ < 1) {
        return;
    }
    labels_.assign(size_t(width_) * size_t(height_), 0);
    findFlatAreas();
    std::vector<Component> components;
    findInk(components);
    measureContrast(components);
    markIndicators(components);
    groupIntoPieces(components);
}

void ScreenTextLayout::findFlatAreas() {
    auto pixel = [this](int x, int y) {
        return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    };
    DisjointSets sets;
    std::vector<size_t> rowStart;
    const std::vector<Run> runs = labelRuns(
        width_, height_, rowStart, sets,
        [&](int y, int from, int to) {
            return from == to || difference(pixel(from, y), pixel(to, y)) <= flatTolerance;
        },
        [&](int y, int x, int xAbove) {
            return difference(pixel(x, y), pixel(xAbove, y - 1)) <= flatTolerance;
        },
        0);

    // Size and shape of each flat area.
    std::vector<int> compact(sets.size(), -1);
    std::vector<Box> boxes;
    std::vector<int> areas;
    std::vector<int> areaAt(size_t(width_) * size_t(height_)); // which flat area each pixel is in
    for (int y = 0; y < height_; ++y) {
        for (size_t r = rowStart[size_t(y)]; r < rowStart[size_t(y) + 1]; ++r) {
            const int root = sets.find(runs[r].set);
            if (compact[size_t(root)] < 0) {
                compact[size_t(root)] = int(boxes.size());
                boxes.emplace_back();
                areas.push_back(0);
            }
            const int id = compact[size_t(root)];
            boxes[size_t(id)].add(runs[r].x0, runs[r].x1, y);
            areas[size_t(id)] += runs[r].x1 - runs[r].x0 + 1;
            std::fill(areaAt.begin() +
                          std::ptrdiff_t(size_t(y) * size_t(width_) + size_t(runs[r].x0)),
                      areaAt.begin() +
                          std::ptrdiff_t(size_t(y) * size_t(width_) + size_t(runs[r].x1) + 1),
                      id);
        }
    }
    // Large flat areas are fills or rules; small ones are parts of glyphs (stems, counters,
    // dots) and stay ink. A glyph's flat parts stay well under these sizes up to 40-pixel text.
    std::vector<int> kind(boxes.size(), 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        const int area = areas[i];
        const int longSide = std::max(box.width(), box.height());
        const int shortSide = std::min(box.width(), box.height());
        const bool solid =
            area >= 150 && area * 10 >= box.width() * box.height() * 6 && shortSide >= 8;
        if (area < 600 && longSide < 48 && !solid) {
            continue;
        }
        // Thin lines and hollow frames are rules: borders, separators, underlines, grids.
        const bool thin = shortSide <= 3 || area <= 3 * (box.width() + box.height());
        kind[i] = thin ? rule : fill;
    }
    // Shorter one-pixel lines are rules too: the sides of fields and buttons, and the pieces of a
    // border that a descender cuts; they lie between fills. The one-pixel core of a stem of large
    // text ("l", "i", "d") is as long, but lies between the stem's shaded edges.
    auto besideFills = [&](const Box& box) {
        const bool upright = box.height() > box.width();
        int between = 0;
        for (int along = 0; along < std::max(box.width(), box.height()); ++along) {
            const int x = upright ? box.left : box.left + along;
            const int y = upright ? box.top + along : box.top;
            const int dx = upright ? 1 : 0, dy = upright ? 0 : 1;
            auto isFill = [&](int px, int py) {
                return px < 0 || py < 0 || px >= width_ || py >= height_ ||
                       kind[size_t(areaAt[size_t(py) * size_t(width_) + size_t(px)])] != 0;
            };
            between += isFill(x - dx, y - dy) && isFill(x + dx, y + dy) ? 1 : 0;
        }
        return between * 10 >= std::max(box.width(), box.height()) * 8;
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        if (kind[i] == 0 && std::min(box.width(), box.height()) <= 1 &&
            std::max(box.width(), box.height()) >= 16 && besideFills(box)) {
            kind[i] = rule;
        }
    }
    for (int y = 0; y < height_; ++y) {
        int* labels = &labels_[size_t(y) * size_t(width_)];
        for (size_t r = rowStart[size_t(y)]; r < rowStart[size_t(y) + 1]; ++r) {
            const int k = kind[size_t(compact[size_t(sets.find(runs[r].set))])];
            std::fill(labels + runs[r].x0, labels + runs[r].x1 + 1, k);
        }
    }
}

void ScreenTextLayout::findInk(std::vector<Component>& components) {
    auto isInk = [this](int x, int y) { return labelAt(x, y) >= 0; };
    DisjointSets sets;
    std::vector<size_t> rowStart;
    const std::vector<Run> runs = labelRuns(
        width_, height_, rowStart, sets,
        [&](int y, int from, int to) { return isInk(from, y) && isInk(to, y); },
        [](int, int, int) { return true; }, 1);

    std::vector<int> compact(sets.size(), -1);
    auto pixel = [this](int x, int y) {
        return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    };
    auto voteAt = [&](Component& c, int x, int y, int side) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return;
        }
        const int label = labelAt(x, y);
        if (label == fill) {
            c.fills.add(pixel(x, y));
        } else if (label == rule) {
            c.ruleSides |= side;
        }
    };
    for (int y = 0; y < height_; ++y) {
        for (size_t r = rowStart[size_t(y)]; r < rowStart[size_t(y) + 1]; ++r) {
            const Run& run = runs[r];
            const int root = sets.find(run.set);
            if (compact[size_t(root)] < 0) {
                compact[size_t(root)] = int(components.size());
                components.emplace_back();
            }
            const int id = compact[size_t(root)];
            Component& c = components[size_t(id)];
            c.box.add(run.x0, run.x1, y);
            c.area += run.x1 - run.x0 + 1;
            voteAt(c, run.x0 - 1, y, 4);
            voteAt(c, run.x1 + 1, y, 8);
            for (int x = run.x0; x <= run.x1; ++x) {
                voteAt(c, x, y - 1, 1);
                voteAt(c, x, y + 1, 2);
            }
            std::fill(&labels_[size_t(y) * size_t(width_) + size_t(run.x0)],
                      &labels_[size_t(y) * size_t(width_) + size_t(run.x1)] + 1, id);
        }
    }
    for (Component& c : components) {
        if (c.fills.used < 2) {
            continue;
        }
        // The two fills it touches most: a glyph sits on one; the rim of a rounded badge or of a
        // button lies between two.
        int first = c.fills.best(), second = -1;
        for (int i = 0; i < c.fills.used; ++i) {
            if (i != first &&
                (second < 0 || c.fills.count[size_t(i)] > c.fills.count[size_t(second)])) {
                second = i;
            }
        }
        c.boundary =
            c.fills.count[size_t(second)] * 4 >= c.fills.total() &&
            difference(c.fills.colour[size_t(first)], c.fills.colour[size_t(second)]) > sameFill;
    }
}

void ScreenTextLayout::measureContrast(std::vector<Component>& components) const {
    for (int y = 0; y < height_; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        const int* labels = &labels_[size_t(y) * size_t(width_)];
        for (int x = 0; x < width_; ++x) {
            if (labels[x] < 0) {
                continue;
            }
            Component& c = components[size_t(labels[x])];
            if (c.fills.used > 0) {
                c.contrast =
                    std::max(c.contrast, distance(row[x], c.fills.colour[size_t(c.fills.best())]));
            }
        }
    }
    for (Component& c : components) {
        if (c.fills.used == 0) {
            c.contrast = 441; // nothing flat around it to compare with
        }
    }
}

// Check boxes. Their frame, the small fill inside and the mark are too small to be fills, so
// they come out as one square of ink with four straight sides, which the engine would read as a
// "v" or a "Y". Round letters ("O", "o", "a") only touch their box near the middle of a side.
void ScreenTextLayout::markIndicators(std::vector<Component>& components) const {
    auto pixel = [this](int x, int y) {
        return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    };
    for (size_t i = 0; i < components.size(); ++i) {
        Component& c = components[i];
        const int w = c.box.width(), h = c.box.height();
        if (w < 9 || w > 40 || std::abs(w - h) > std::max(1, w / 10) || c.area * 10 < w * h * 8) {
            continue;
        }
        // Each side between the corners is one line of one colour, the frame's; a letter's edge
        // is anti-aliased, darker where the stroke is and lighter where it turns away.
        const int id = int(i);
        const int corner = std::max(2, w / 5); // rounded corners
        const QRgb frame = pixel(c.box.left + w / 2, c.box.top);
        auto onFrame = [&](int x, int y) {
            return labelAt(x, y) == id && distance(pixel(x, y), frame) <= 24;
        };
        bool straight = true;
        for (int k = corner; k < w - corner && straight; ++k) {
            straight = onFrame(c.box.left + k, c.box.top) && onFrame(c.box.left + k, c.box.bottom);
        }
        for (int k = corner; k < h - corner && straight; ++k) {
            straight = onFrame(c.box.left, c.box.top + k) && onFrame(c.box.right, c.box.top + k);
        }
        c.indicator = straight;
    }
}

void ScreenTextLayout::groupIntoPieces(std::vector<Component>& components) {
    struct Line {
        Box box;
        QRgb background = 0;
        bool onFill = false;
        std::vector<int> glyphs;
        bool merged = false;
    };
    auto backgroundOf = [](const Component& c) {
        return c.fills.used == 0 ? QRgb(0) : c.fills.colour[size_t(c.fills.best())];
    };
    auto sameBackground = [&](const Line& line, const Component& c) {
        const bool onFill = c.fills.used > 0;
        return onFill == line.onFill &&
               (!onFill || difference(line.background, backgroundOf(c)) <= sameFill);
    };

    std::vector<int> order;
    for (size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        // Pictures and panels of texture are not lines of text, nor are faint marks (the frame of
        // a dark field) or the anti-aliased corners where two rules meet.
        const bool rulesTwoWays = ((c.ruleSides & 3) != 0 && (c.ruleSides & 12) != 0) ||
                                  (c.ruleSides & 3) == 3 || (c.ruleSides & 12) == 12;
        const bool corner = rulesTwoWays && std::max(c.box.width(), c.box.height()) <= 8;
        // Straight lines one or two pixels wide that are not flat (borders drawn with a gradient)
        // are rules as well.
        const int longSide = std::max(c.box.width(), c.box.height());
        const int shortSide = std::min(c.box.width(), c.box.height());
        const bool straight =
            longSide >= 16 && (shortSide <= 2 || (shortSide <= 3 && c.area * 2 <= longSide * 3));
        if (!c.boundary && !corner && !straight && !c.indicator && c.contrast >= 32 &&
            c.box.height() <= 120) {
            order.push_back(int(i));
        }
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return components[size_t(a)].box.left < components[size_t(b)].box.left;
    });

    // Left to right, each glyph joins the line beside it that it overlaps most in height.
    std::vector<Line> lines;
    for (int id : order) {
        Component& c = components[size_t(id)];
        int best = -1;
        double bestOverlap = 0;
        for (size_t l = 0; l < lines.size(); ++l) {
            Line& line = lines[l];
            const int h = std::max(line.box.height(), c.box.height());
            const int gap = c.box.left - line.box.right - 1;
            if (gap > h * maxGapInLineHeights || gap < -h || !sameBackground(line, c)) {
                continue;
            }
            const int overlap =
                std::min(line.box.bottom, c.box.bottom) - std::max(line.box.top, c.box.top) + 1;
            // At least half of the smaller one must overlap (so that a dot or a comma joins);
            // among those the line that covers most of both wins, not a lone dot beside it.
            if (overlap * 2 < std::min(line.box.height(), c.box.height())) {
                continue;
            }
            const double share = double(overlap) / h;
            if (share > bestOverlap) {
                best = int(l);
                bestOverlap = share;
            }
        }
        if (best < 0) {
            Line line;
            line.background = backgroundOf(c);
            line.onFill = c.fills.used > 0;
            lines.push_back(line);
            best = int(lines.size()) - 1;
        }
        lines[size_t(best)].box.add(c.box);
        lines[size_t(best)].glyphs.push_back(id);
        c.line = best;
    }

    // Marks above or below a line that met none of its glyphs (accents on capitals, dots over
    // short letters) join the nearest taller line they sit over.
    std::vector<size_t> bySize(lines.size());
    std::iota(bySize.begin(), bySize.end(), 0);
    std::sort(bySize.begin(), bySize.end(),
              [&](size_t a, size_t b) { return lines[a].box.height() < lines[b].box.height(); });
    for (size_t s : bySize) {
        Line& small = lines[s];
        int best = -1;
        int bestScore = 1 << 30;
        for (size_t l = 0; l < lines.size(); ++l) {
            const Line& line = lines[l];
            if (l == s || line.merged || small.box.height() * 10 > line.box.height() * 6 ||
                small.onFill != line.onFill ||
                (small.onFill && difference(small.background, line.background) > sameFill)) {
                continue;
            }
            const int h = line.box.height();
            if (small.box.right < line.box.left - h / 2 ||
                small.box.left > line.box.right + h / 2) {
                continue;
            }
            int score;
            if (small.box.bottom < line.box.top) {
                score = line.box.top - small.box.bottom; // above: an accent or a dot
            } else if (small.box.top > line.box.bottom) {
                score = 2 * (small.box.top - line.box.bottom) + 1;
            } else {
                score = 0;
            }
            // An underscore hangs further below a line without descenders than a dot sits.
            const bool flatBar = small.box.height() <= 3 &&
                                 small.box.width() >= 3 * small.box.height() &&
                                 small.box.top > line.box.bottom;
            if (score <= (flatBar ? 2 * h : h / 2) && score < bestScore) {
                best = int(l);
                bestScore = score;
            }
        }
        if (best >= 0) {
            Line& into = lines[size_t(best)];
            into.box.add(small.box);
            into.glyphs.insert(into.glyphs.end(), small.glyphs.begin(), small.glyphs.end());
            small.merged = true;
            small.glyphs.clear();
        }
    }

    std::vector<Piece> pieces;
    for (Line& line : lines) {
        if (line.merged || line.box.height() < 4 || line.box.width() < 2) {
            continue;
        }
        Piece piece;
        piece.box = line.box.rect();
        std::sort(line.glyphs.begin(), line.glyphs.end());
        piece.glyphs = line.glyphs;
        // The fill under the line, or where none touches it, the colour around its box.
        if (line.onFill) {
            FillVotes votes;
            for (int g : line.glyphs) {
                const FillVotes& v = components[size_t(g)].fills;
                for (int i = 0; i < v.used; ++i) {
                    votes.add(v.colour[size_t(i)], v.count[size_t(i)]);
                }
            }
            piece.background = votes.colour[size_t(votes.best())];
        } else {
            const QRect around = piece.box.adjusted(-1, -1, 1, 1).intersected(image_.rect());
            FillVotes votes;
            for (int x = around.left(); x <= around.right(); ++x) {
                votes.add(image_.pixel(x, around.top()));
                votes.add(image_.pixel(x, around.bottom()));
            }
            piece.background = votes.colour[size_t(votes.best())];
        }
        for (int y = piece.box.top(); y <= piece.box.bottom(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            for (int x = piece.box.left(); x <= piece.box.right(); ++x) {
                const int label = labelAt(x, y);
                if (label >= 0 &&
                    std::binary_search(piece.glyphs.begin(), piece.glyphs.end(), label)) {
                    const int d = distance(row[x], piece.background);
                    if (d > piece.contrast) {
                        piece.contrast = d;
                        piece.ink = row[x];
                    }
                }
            }
        }
        // Low flat bars at the bottom of the line are underscores; brackets and descenders may
        // reach a little lower.
        const int h = piece.box.height();
        for (int g : piece.glyphs) {
            const Box& bar = components[size_t(g)].box;
            // With its anti-aliasing an underscore is up to three rows thick.
            if (bar.height() <= std::max(3, h / 6) && bar.width() >= std::max(4, h / 3) &&
                bar.width() >= 3 * bar.height() &&
                bar.bottom >= piece.box.bottom() - std::max(1, h / 6) &&
                (bar.top - piece.box.top()) * 5 >= h * 3) {
                piece.underscores.push_back(bar.rect());
            }
        }
        // Faint specks and stray anti-aliasing carry no text.
        if (piece.contrast >= 40) {
            pieces.push_back(std::move(piece));
        }
    }

    // Reading order: rows top to bottom (a piece whose middle lies within a row's height is on
    // it), each row left to right.
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.box.top() < b.box.top(); });
    std::vector<std::vector<Piece>> rows;
    for (Piece& piece : pieces) {
        const int middle = piece.box.center().y();
        if (!rows.empty()) {
            const QRect& first = rows.back().front().box;
            if (middle >= first.top() && middle <= first.bottom()) {
                rows.back().push_back(std::move(piece));
                continue;
            }
        }
        rows.push_back({});
        rows.back().push_back(std::move(piece));
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        std::sort(row.begin(), row.end(),
                  [](const Piece& a, const Piece& b) { return a.box.left() < b.box.left(); });
        for (Piece& piece : row) {
            piece.row = int(r);
            pieces_.push_back(std::move(piece));
        }
    }
}

QImage ScreenTextLayout::darkOnLight(int index, int padding) const {
    const Piece& piece = pieces_[size_t(index)];
    QImage out(piece.box.width() + 2 * padding, piece.box.height() + 2 * padding,
               QImage::Format_Grayscale8);
    out.fill(255);
    const double scale = 255.0 / std::max(piece.contrast, 1);
    const int inkReach = std::max(piece.contrast / 4, 8);
    for (int y = piece.box.top(); y <= piece.box.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        uchar* target = out.scanLine(y - piece.box.top() + padding) + padding;
        for (int x = piece.box.left(); x <= piece.box.right(); ++x) {
            const int label = labelAt(x, y);
            double ink = 0;
            if (label >= 0) {
                if (std::binary_search(piece.glyphs.begin(), piece.glyphs.end(), label)) {
                    ink = std::min(255.0, distance(row[x], piece.background) * scale);
                }
            } else if (label == fill && distance(row[x], piece.ink) <= inkReach) {
                ink = 255; // the flat inside of a large glyph
            }
            target[x - piece.box.left()] = uchar(255 - int(std::lround(ink)));
        }
    }
    return out;
}
