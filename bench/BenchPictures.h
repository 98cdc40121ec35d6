#pragma once

// Generated pictures for the similar-image benchmarks: each its own (shapes of random
// colours over a noisy field), and near copies of some (scaled, recompressed).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRandomGenerator>
#include <QString>

#include <cstdio>

namespace {

// A picture of its own: shapes of random colours, places and sizes over a noisy field.
inline QImage picture(quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int v = int(random.bounded(256));
            line[x] = qRgb(v, (v * 7 + y) & 255, (v * 13 + x) & 255);
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(int(random.bounded(360)), 150 + int(random.bounded(106)), 80 + int(random.bounded(176))));
        const QRect r(int(random.bounded(700)), int(random.bounded(500)), 40 + int(random.bounded(400)),
                      40 + int(random.bounded(300)));
        switch (random.bounded(3)) {
        case 0: p.drawEllipse(r); break;
        case 1: p.drawRect(r); break;
        default: {
            const QPolygon triangle{r.topLeft(), r.topRight(), QPoint(r.center().x(), r.bottom())};
            p.drawPolygon(triangle);
        }
        }
    }
    p.end();
    return image;
}

// N distinct pictures in `folder`, and a near copy of every fifth.
inline int makePictures(const QString &folder, int count)
{
    QDir().mkpath(folder);
    int copies = 0;
    for (int i = 0; i < count; ++i) {
        const QImage image = picture(quint32(1000 + i));
        image.save(QStringLiteral("%1/pic%2.jpg").arg(folder).arg(i), "JPEG", 90);
        if (i % 5 == 0) {
            image.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(QStringLiteral("%1/pic%2-copy.jpg").arg(folder).arg(i), "JPEG", 70);
            ++copies;
        }
    }
    std::printf("%d pictures, %d near copies\n", count, copies);
    return 0;
}

} // namespace
