#include "platform/Clipboard.h"

#include "platform/PngEncoder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Encodes on first request with the fast encoder, and once: a paste often asks several times.
class PngMimeData : public QMimeData {
public:
    explicit PngMimeData(const QImage& image) : image_(image) {}

    QStringList formats() const override {
        return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
    }
    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        if (mime == QLatin1String("application/x-qt-image")) {
            return image_;
        }
        if (mime != QLatin1String("image/png")) {
            return {};
        }
        if (png_.isEmpty()) {
            png_ = PngEncoder::encode(image_).value_or(QByteArray());
        }
        return png_;
    }

private:
    QImage image_;
    mutable QByteArray png_;
};

} // namespace

namespace Clipboard {

void setImage(const QImage& image) {
    QGuiApplication::clipboard()->setMimeData(new PngMimeData(image));
}

} // namespace Clipboard
