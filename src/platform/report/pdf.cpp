/*
 * Converts a report's page size to a sheet and writes a report to a PDF file: the producer lays
 * the pages out for the writer, then all of them are painted.
 */
#include "platform/report/pdf.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "platform/report/device.h"

namespace corvane::report {

QPageSize pageSizeOf(const QSizeF& units) {
    return QPageSize(QSizeF(toMm(units.width()), toMm(units.height())), QPageSize::Millimeter,
                     QString(), QPageSize::FuzzyOrientationMatch);
}

bool writePdf(const QString& path, const QSizeF& pageSize, const Producer& producer) {
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Corvane"));
    // The report places everything from the sheet's edge, margins included.
    writer.setPageLayout(QPageLayout(pageSizeOf(pageSize), QPageLayout::Portrait, QMarginsF()));
    const Document doc = producer(writer);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    paintDocument(painter, writer, doc);
    // The result of ending the painter is returned too.
    return painter.end();
}

}  // namespace corvane::report
