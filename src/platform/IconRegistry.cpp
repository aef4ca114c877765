/*
 * Maps the UI's symbol names to icons through a fixed table that pairs each symbol with an
 * optional theme name and a bundled SVG under :/icons. icon() returns the desktop theme's icon
 * when the entry names one the theme has. Otherwise it falls back to bundledIcon(), which reads
 * the SVG, puts the tint in place of currentColor, renders it at five sizes and caches the result
 * per symbol and tint. An unknown symbol or an unreadable file gives a null QIcon.
 */
#include "platform/IconRegistry.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>

namespace {

struct Entry {
    const char* themeName; // freedesktop or common theme name; empty when there is none
    const char* bundled;   // file under :/icons
};

const std::map<QString, Entry>& entries() {
    static const std::map<QString, Entry> table = {
        {"cursorarrow", {"", "mouse-pointer-2.svg"}},
        {"arrow.up.right", {"", "arrow-up-right.svg"}},
        {"rectangle", {"", "square.svg"}},
        {"circle", {"", "circle.svg"}},
        {"line.diagonal", {"", "slash.svg"}},
        {"pencil.tip", {"", "pencil.svg"}},
        {"highlighter", {"", "highlighter.svg"}},
        {"textformat", {"", "type.svg"}},
        {"drop.halffull", {"", "droplet.svg"}},
        {"number.circle", {"", "circle-number.svg"}},
        {"checkmark", {"", "check.svg"}},
        {"crop", {"", "crop.svg"}},
        {"arrow.uturn.backward", {"edit-undo", "undo-2.svg"}},
        {"arrow.uturn.forward", {"edit-redo", "redo-2.svg"}},
        {"checkmark.circle.fill", {"", "circle-check.svg"}},
        {"exclamationmark.circle.fill", {"", "circle-alert.svg"}},
        {"exclamationmark.triangle.fill", {"", "triangle-alert.svg"}},
        {"info.circle.fill", {"", "info.svg"}},
        // The tray icon and its menu.
        {"camera.viewfinder", {"", "focus.svg"}},
        {"record.circle.fill", {"", "circle-dot.svg"}},
        {"rectangle.dashed", {"", "square-dashed.svg"}},
        {"video.fill", {"", "video.svg"}},
        {"livephoto", {"", "circle-dot-dashed.svg"}},
        {"speaker.wave.2", {"", "volume-2.svg"}},
        {"text.viewfinder", {"", "scan-text.svg"}},
        {"photo.on.rectangle", {"", "images.svg"}},
        {"folder", {"folder", "folder.svg"}},
        {"folder.badge.gearshape", {"", "folder-cog.svg"}},
        {"lock.shield", {"", "shield-check.svg"}},
        {"power", {"system-shutdown", "power.svg"}},
    };
    return table;
}

QPixmap renderTinted(const QByteArray& svg, const QColor& tint, int side, qreal ratio) {
    QByteArray coloured = svg;
    // Every "currentColor" in the SVG becomes the tint as #rrggbb, so the tint's alpha is dropped
    // here even though the cache key keeps it.
    coloured.replace("currentColor", tint.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(coloured);
    // The pixmap is sized in device pixels while the painter draws in logical ones: side 24 at
    // ratio 2 gives a 48×48 pixmap showing a 24×24 icon.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared before the SVG is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return pixmap;
}

} // namespace

namespace IconRegistry {

bool knows(const QString& symbol) {
    return entries().count(symbol) != 0;
}

QIcon bundledIcon(const QString& symbol, const QColor& tint) {
    const auto it = entries().find(symbol);
    if (it == entries().end()) {
        return QIcon();
    }
    // Rendering SVG is slow next to everything else a toast or a toolbar does: keep each tint.
    static auto& cache = *new std::map<std::pair<QString, QRgb>, QIcon>; // outlives static teardown
    // Tints that differ only in alpha get separate entries, though they render the same.
    const auto key = std::make_pair(symbol, tint.rgba());
    if (const auto hit = cache.find(key); hit != cache.end()) {
        return hit->second;
    }
    QFile file(QStringLiteral(":/icons/") + QLatin1String(it->second.bundled));
    // A failed open is not cached, so a later call tries the file again.
    if (!file.open(QIODevice::ReadOnly)) {
        return QIcon();
    }
    const QByteArray svg = file.readAll();
    // The ratio is read when the icon is first rendered, and 1.0 is used with no QGuiApplication;
    // the cached icon keeps that ratio.
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon icon;
    // Several sizes let QIcon pick the nearest for each toolbar, menu or toast.
    for (int side : {16, 18, 20, 24, 32}) {
        icon.addPixmap(renderTinted(svg, tint, side, ratio));
    }
    cache.emplace(key, icon);
    return icon;
}

QIcon icon(const QString& symbol, const QColor& tint) {
    const auto it = entries().find(symbol);
    if (it == entries().end()) {
        return QIcon();
    }
    const QString themeName = QLatin1String(it->second.themeName);
    // Theme icons are returned untinted; a theme name the theme lacks falls through to the tinted
    // bundled icon.
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName)) {
        return QIcon::fromTheme(themeName);
    }
    return bundledIcon(symbol, tint);
}

} // namespace IconRegistry
