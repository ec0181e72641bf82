/*
 * Lays a report out for the device it goes to and paints it on upright sheets of the report's page
 * size without margins. writePdf does this for a PDF writer; the preview window sets its printer
 * up alike, adds save-as-PDF and close actions to its bar and keeps one layout, redone only when
 * the printer's resolution changes.
 */
#include "platform/report/output.h"

#include <QAction>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QToolBar>

#include "platform/report/device.h"

namespace corvane::report {

namespace {

QPageSize pageSizeOf(const QSizeF& units) {
    // mm(210) by mm(297), about 992 by 1403 units, comes back as a 210 by 297 mm sheet.
    return QPageSize(QSizeF(toMm(units.width()), toMm(units.height())), QPageSize::Millimeter,
                     QString(), QPageSize::FuzzyOrientationMatch);
}

}  // namespace

bool writePdf(const QString& path, const QSizeF& pageSize, const Producer& producer) {
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Corvane"));
    // The report places everything from the sheet's edge, margins included.
    writer.setPageLayout(QPageLayout(pageSizeOf(pageSize), QPageLayout::Portrait, QMarginsF()));
    // Laid out for this writer, so text is measured at the resolution it is painted at.
    const Document doc = producer(writer);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    paintDocument(painter, writer, doc);
    return painter.end();
}

ReportPreview::ReportPreview(QPrinter* printer, const QSizeF& pageSize, Producer producer,
                             QWidget* parent)
    : QPrintPreviewDialog(printer, parent), pageSize_(pageSize), producer_(std::move(producer)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(pageSizeOf(pageSize), QPageLayout::Portrait, QMarginsF()));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::paintRequest);
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf =
            bar->addAction(QStringLiteral("另存为PDF"), this, &ReportPreview::askSaveAsPdf);
        pdf->setObjectName(QStringLiteral("actSavePdf"));
        QAction* close = bar->addAction(QStringLiteral("关闭"), this, &QDialog::reject);
        close->setObjectName(QStringLiteral("actClose"));
    }
}

void ReportPreview::paintRequest(QPrinter* printer) {
    const int dpi = printer->logicalDpiY();
    // laidOutAt_ starts at 0, so the first request lays out; later ones reuse doc_ until the
    // resolution differs.
    if (laidOutAt_ != dpi) {
        doc_ = producer_(*printer);
        laidOutAt_ = dpi;
    }
    QPainter painter(printer);
    paintDocument(painter, *printer, doc_, printer->fromPage(), printer->toPage());
}

bool ReportPreview::saveAsPdf(const QString& path) {
    // A fresh layout at the PDF writer's resolution, not the preview's doc_.
    return writePdf(path, pageSize_, producer_);
}

void ReportPreview::askSaveAsPdf() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty()) saveAsPdf(path);
}

}  // namespace corvane::report
