#include "platform/Clipboard.h"

#include "platform/Dispatch.h"
#include "platform/PngEncoder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include <mutex>

namespace {

// The PNG of the copied image, made on a pool worker right after the copy so that a paste
// rarely has to wait for it; a paste that comes first makes it itself.
struct EncodedPng {
    std::mutex mutex;
    std::optional<QByteArray> bytes;

    QByteArray get(const QImage& image) {
        std::lock_guard lock(mutex);
        if (!bytes) {
            bytes = PngEncoder::encode(image).value_or(QByteArray());
        }
        return *bytes;
    }
};

class PngMimeData : public QMimeData {
public:
    explicit PngMimeData(const QImage& image)
        : image_(image), png_(std::make_shared<EncodedPng>()) {
        Dispatch::background([png = png_, image] { png->get(image); }); // runs on a pool worker
    }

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
        return png_->get(image_);
    }

private:
    QImage image_;
    std::shared_ptr<EncodedPng> png_;
};

} // namespace

namespace Clipboard {

void setImage(const QImage& image) {
    QGuiApplication::clipboard()->setMimeData(new PngMimeData(image));
}

} // namespace Clipboard
