/*
 * Measures text for the layout with the fonts a Qt paint device renders, and paints laid-out pages
 * onto such a device. Both convert between layout units and device pixels through the device's
 * logical DPI and kUnitsPerInch, so widths measured here match what paintPage draws.
 */
#include "platform/report/device.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <memory>

#include "platform/report/fonts.h"

namespace corvane::report {

struct DeviceMeasurer::Face {
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
    int index = 0;
};

DeviceMeasurer::DeviceMeasurer(QPaintDevice* device)
    : device_(device), dpi_(device->logicalDpiY()) {}

// A linear search; each Face is held by shared_ptr, so a returned reference stays valid as faces_
// grows, and its index is a cheap key for widths_.
const DeviceMeasurer::Face& DeviceMeasurer::face(const FontSpec& spec) const {
    for (const auto& [s, f] : faces_)
        if (s == spec) return *f;
    auto f = std::make_shared<Face>();
    f->font = QFont(mappedFont(spec), device_);
    f->metrics = std::make_unique<QFontMetricsF>(f->font, device_);
    f->index = int(faces_.size());
    faces_.append({spec, f});
    return *f;
}

double DeviceMeasurer::textWidth(const FontSpec& spec, const QString& text) const {
    const Face& f = face(spec);
    const auto key = qMakePair(f.index, text);
    auto it = widths_.constFind(key);
    if (it != widths_.constEnd()) return *it;
    // Pixels to layout units: at 600 dpi, a 600-pixel advance is kUnitsPerInch units.
    const double w = f.metrics->horizontalAdvance(text) * kUnitsPerInch / dpi_;
    widths_.insert(key, w);
    return w;
}

double DeviceMeasurer::lineHeight(const FontSpec& spec) const {
    return face(spec).metrics->height() * kUnitsPerInch / dpi_;
}

namespace {
// The normal line width: one layout unit (about 0.2 mm).
constexpr double kNormalPen = 1.0;
}  // namespace

void paintPage(QPainter& painter, const Page& page) {
    QPaintDevice* device = painter.device();
    const double sx = device->logicalDpiX() / kUnitsPerInch;
    const double sy = device->logicalDpiY() / kUnitsPerInch;
    const auto toDevice = [&](const QRectF& r) {
        return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    FontSpec current;
    bool haveFont = false;
    for (const Item& it : page.items) {
        const QRectF r = toDevice(it.rect);
        switch (it.kind) {
            case ElementKind::Text:
                // The font is rebuilt only when the spec changes between texts.
                if (!haveFont || !(current == it.font)) {
                    painter.setFont(QFont(mappedFont(it.font), device));
                    current = it.font;
                    haveFont = true;
                }
                painter.setPen(Qt::black);
                painter.drawText(
                    r, int(it.align | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip,
                    it.text);
                break;
            case ElementKind::Frame:
            case ElementKind::Rule: {
                // The pen width is scaled by the vertical DPI alone.
                QPen pen(Qt::black, it.penWidth * kNormalPen * sy);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                if (it.kind == ElementKind::Frame)
                    painter.drawRect(r);
                else
                    painter.drawLine(r.topLeft(), r.bottomRight());
                break;
            }
            case ElementKind::Picture:
                painter.drawImage(r, it.picture);
                break;
            default:
                break;
        }
    }
    painter.restore();
}

void paintDocument(QPainter& painter, QPagedPaintDevice& device, const Document& doc, int first,
                   int last) {
    // first below 1 starts at page 1, and last of 0 or past the end stops at the final page;
    // newPage comes only between pages.
    if (first <= 0) first = 1;
    if (last <= 0 || last > doc.pages.size()) last = int(doc.pages.size());
    for (int p = first; p <= last; ++p) {
        if (p > first) device.newPage();
        paintPage(painter, doc.pages[p - 1]);
    }
}

}  // namespace corvane::report
