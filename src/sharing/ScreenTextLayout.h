#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <cstdint>
#include <vector>

// Where the text is in a screen picture, and on what. Screen pictures are made of flat fills
// (windows, buttons, rows, badges), thin rules (borders, separators, grid lines) and anti-aliased
// glyphs on them. The layout finds the fills and rules, takes everything else as ink, drops ink
// that only marks the boundary between two fills (rounded corners, button edges), and groups the
// glyphs into pieces of lines: runs of glyphs on the same fill, close enough to be words of one
// line. A menu row gives two pieces (the title and the shortcut), a button row one per button.
class ScreenTextLayout {
public:
    struct Piece {
        QRect box;                      // tight around its glyphs
        QRgb background = 0;            // the fill under it
        QRgb ink = 0;                   // the glyph colour farthest from the fill
        int contrast = 0;               // distance between the two (0 to 441)
        int row = 0;                    // pieces on one row share it; rows count from 0, top down
        std::vector<int> glyphs;        // ink component labels
        std::vector<QRect> underscores; // low bars among the glyphs
    };

    explicit ScreenTextLayout(const QImage& image);

    // Top to bottom; pieces on one row left to right.
    const std::vector<Piece>& pieces() const { return pieces_; }

    // Dark glyphs on white for piece `index`, `padding` pixels of white around its box, the
    // glyphs' anti-aliasing kept: everything that is not one of its glyphs (borders, other text,
    // the fill) comes out white, whatever the colours were.
    QImage darkOnLight(int index, int padding) const;

    const QImage& image() const { return image_; }

    // Per-pixel class, exposed for the tests of this class.
    static constexpr int fill = -1; // a flat area: window, button, row, badge
    static constexpr int rule = -2; // a thin flat line: border, separator, underline, grid
    int labelAt(int x, int y) const { return labels_[size_t(y) * size_t(width_) + size_t(x)]; }

private:
    struct Component;
    void findFlatAreas();
    void findInk(std::vector<Component>& components);
    void measureContrast(std::vector<Component>& components) const;
    void markIndicators(std::vector<Component>& components) const;
    void groupIntoPieces(std::vector<Component>& components);

    QImage image_; // RGB32
    int width_ = 0;
    int height_ = 0;
    std::vector<int> labels_; // fill, rule or the ink component label
    std::vector<Piece> pieces_;
};
