/*
 * Builds the splash window: a banner drawn in code on first use and kept as an image for the
 * process, two sunken rules and a wait message, centred on the primary screen's available area.
 * The window takes no mouse input, no focus and no activation. showNow paints it at once and runs
 * pending non-input events, so it appears before the caller blocks the event loop.
 */
#include "host/splash.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "host/version.h"

namespace corvane::host {

namespace {

// The banner: drawn here so the library ships no picture files, once per process (every
// start of the module shows it). Kept as an image, which outlives the application object
// without harm.
QImage drawBanner() {
    // Same 296 by 129 size as the label's geometry in the constructor, so the picture is placed
    // without scaling.
    QImage pm(296, 129, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0.0, QColor(0x1f, 0x4e, 0x79));
    g.setColorAt(1.0, QColor(0x5b, 0x9b, 0xd5));
    p.fillRect(pm.rect(), g);

    // Three slanted bands of cloth.
    const QColor bands[] = {QColor(0xf4, 0xb1, 0x83), QColor(0xff, 0xe6, 0x99),
                            QColor(0xa9, 0xd1, 0x8e)};
    for (int i = 0; i < 3; ++i) {
        QPolygon band;
        // Each band is a parallelogram shifted 18 pixels right per index: for i = 1 the corners
        // run (36,104), (76,24), (90,24), (50,104).
        band << QPoint(18 + i * 18, 104) << QPoint(58 + i * 18, 24) << QPoint(72 + i * 18, 24)
             << QPoint(32 + i * 18, 104);
        p.setPen(Qt::NoPen);
        p.setBrush(bands[i]);
        p.drawPolygon(band);
    }

    p.setPen(Qt::white);
    QFont title = QApplication::font();
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(120, 22, 170, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("收购合同"));
    QFont small = QApplication::font();
    small.setPixelSize(13);
    p.setFont(small);
    p.drawText(QRect(120, 70, 170, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tamrix外贸MIS"));
    p.drawText(QRect(120, 92, 170, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("V" CORVANE_VERSION_TEXT));
    return pm;
}

QPixmap banner() {
    // The static local draws the image once; each call converts a fresh pixmap from it, so no
    // pixmap is held past the application object.
    static const QImage image = drawBanner();
    return QPixmap::fromImage(image);
}

QFrame* rule(QWidget* parent, int y) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Spans the window less an 8-pixel margin on each side: 318 - 16 = 302 pixels wide.
    line->setGeometry(8, y, Frmsplish::kWidth - 16, 2);
    return line;
}

}  // namespace

Frmsplish::Frmsplish(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Frmsplish"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(banner());
    picture->setGeometry(11, 8, 296, 129);

    rule(this, 142);
    rule(this, 178);

    auto* text = new QLabel(QStringLiteral("程序执行中，请稍侯......"), this);
    text->setObjectName(QStringLiteral("Label1"));
    text->setAlignment(Qt::AlignCenter);
    text->setGeometry(8, 146, kWidth - 16, 30);

    // With no primary screen the window stays at its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Offsets by half the fixed size, so the window's centre lands on the area's centre.
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

void Frmsplish::showNow() {
    show();
    // repaint paints at once instead of queuing an update, which would wait for an event loop the
    // start is about to block.
    repaint();
    // User input stays queued, so nothing reaches other windows while the start runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace corvane::host
