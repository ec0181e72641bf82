#pragma once
#include <QHash>
#include <QString>

#include "platform/report/layout.h"

class QPaintDevice;
class QPainter;
class QPagedPaintDevice;

namespace corvane::report {

// Measures text with the fonts as the device renders them, at its resolution. Widths are
// kept once measured, so a second layout run (after the page count) measures nothing
// again.
class DeviceMeasurer : public Measurer {
  public:
    explicit DeviceMeasurer(QPaintDevice* device);
    double textWidth(const FontSpec& font, const QString& text) const override;
    double lineHeight(const FontSpec& font) const override;
    int resolution() const { return dpi_; }

  private:
    struct Face;
    const Face& face(const FontSpec& spec) const;

    QPaintDevice* device_;
    int dpi_;
    mutable QList<std::pair<FontSpec, std::shared_ptr<Face>>> faces_;
    mutable QHash<QPair<int, QString>, double> widths_;
};

// Paints one laid-out page with the painter's device at its resolution, the page's top left
// edge at the device's origin. The one routine for preview, printer and PDF.
void paintPage(QPainter& painter, const Page& page);
// Paints pages first to last (1-based, 0 for all) onto a paged device, a new sheet between.
void paintDocument(QPainter& painter, QPagedPaintDevice& device, const Document& doc, int first = 0,
                   int last = 0);

}  // namespace corvane::report
