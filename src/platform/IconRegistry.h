#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Icons by the symbol names the UI asks for ("crop", "arrow.uturn.backward" …): the desktop
// theme's icon where it has one, else a bundled monochrome icon tinted with `tint`.
namespace IconRegistry {

QIcon icon(const QString& symbol, const QColor& tint);

// Whether `symbol` is known at all; the UI never asks for an unknown one.
bool knows(const QString& symbol);

// The bundled fallback alone, ignoring the theme (used where a theme icon cannot be tinted).
QIcon bundledIcon(const QString& symbol, const QColor& tint);

} // namespace IconRegistry
