#pragma once

#include <QImage>
#include <QString>

// The desktop clipboard.
namespace Clipboard {

// Replaces the clipboard's contents with `image`, offered as image/png at its full pixel size.
// The PNG is made in the background straight away, or by the first paste that comes sooner.
void setImage(const QImage& image);

} // namespace Clipboard
