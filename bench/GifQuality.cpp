// gif-quality FRAMES_DIR FILE.gif: how close an animated GIF comes to the frames it was made from
// (the PNG files of FRAMES_DIR in name order). Decodes the GIF with Qt's reader and prints the
// frame count, the delays and loop count it found, the file size, and the peak signal-to-noise
// ratio in RGB: the mean of the frames' PSNR, the lowest, and the PSNR of the clip as a whole.
// A frame that comes back exactly counts as 100 dB.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Sum of squared differences over R, G and B.
double squaredError(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(p[x]) - qRed(q[x]), dg = qGreen(p[x]) - qGreen(q[x]),
                      db = qBlue(p[x]) - qBlue(q[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    return sum;
}

double psnr(double meanSquaredError) {
    return meanSquaredError <= 0 ? 100.0 : 10 * std::log10(255.0 * 255.0 / meanSquaredError);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FRAMES_DIR FILE.gif\n", argv[0]);
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QStringList names = dir.entryList({"*.png"}, QDir::Files, QDir::Name);
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "gif") {
        std::fprintf(stderr, "gif-quality: %s is no GIF file\n", argv[2]);
        return 1;
    }
    const int loops = reader.loopCount();
    QSet<int> delays;
    double total = 0, sumOfPsnr = 0, lowest = 1000;
    long long samples = 0;
    int frames = 0, exact = 0;
    for (QImage decoded; reader.read(&decoded); ++frames) {
        delays.insert(reader.nextImageDelay());
        if (frames >= names.size()) {
            continue;
        }
        const QImage source =
            QImage(dir.filePath(names[frames])).convertToFormat(QImage::Format_RGB32);
        decoded = decoded.convertToFormat(QImage::Format_RGB32);
        if (source.size() != decoded.size()) {
            std::fprintf(stderr, "gif-quality: frame %d is %dx%d, its source %dx%d\n", frames,
                         decoded.width(), decoded.height(), source.width(), source.height());
            return 1;
        }
        const double error = squaredError(source, decoded);
        const long long count = 3LL * source.width() * source.height();
        const double framePsnr = psnr(error / double(count));
        exact += error == 0;
        sumOfPsnr += framePsnr;
        lowest = std::min(lowest, framePsnr);
        total += error;
        samples += count;
    }
    if (frames != names.size()) {
        std::fprintf(stderr, "gif-quality: %d frames in the GIF, %lld source frames\n", frames,
                     (long long)names.size());
        return 1;
    }
    QStringList delayList;
    for (int d : delays) {
        delayList << QString::number(d) + " ms";
    }
    std::printf("frames %d, delays %s, loop count %d (-1: forever), %.2f MB\n", frames,
                delayList.join(", ").toUtf8().constData(), loops,
                QFileInfo(QString::fromLocal8Bit(argv[2])).size() / 1e6);
    std::printf("PSNR: mean %.2f dB, lowest %.2f dB, whole clip %.2f dB (%d exact frames)\n",
                sumOfPsnr / frames, lowest, psnr(total / double(samples)), exact);
    return 0;
}
