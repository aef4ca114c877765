#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

// The screens of the desktop in the global space the capture logic works in: points, origin at
// the lower-left corner of the primary screen, y up. This is the one place that converts to and
// from Qt's y-down coordinates.
struct ScreenInfo {
    QRectF frame;        // y up
    QRectF visibleFrame; // y up, without panels
    qreal scale = 1;     // pixels per point
    quint32 displayID = 0;
    QString name;
};

namespace Screens {

// In the window system's order.
std::vector<ScreenInfo> all();
// The screen with Pictavo's active window, else the one with the desktop's active window, else
// the primary one; none without screens.
std::optional<ScreenInfo> main();
// The pointer, y up.
QPointF pointer();

// y_up = B - y_down, where B is the bottom edge of the primary screen in Qt coordinates.
QPointF toGlobal(QPointF qtPoint);
QRectF toGlobal(const QRectF& qtRect);
QPointF toQt(QPointF globalPoint);
QRectF toQt(const QRectF& globalRect);

} // namespace Screens
