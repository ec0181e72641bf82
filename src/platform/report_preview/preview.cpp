#include "platform/report_preview/preview.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include "platform/report/device.h"

namespace corvane::report {

ReportPreview::ReportPreview(QPrinter* printer, const QSizeF& pageSize, Producer producer,
                             QWidget* parent)
    : QPrintPreviewDialog(printer, parent), pageSize_(pageSize), producer_(std::move(producer)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(pageSizeOf(pageSize), QPageLayout::Portrait, QMarginsF()));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::paintRequest);
    if (auto* bar = findChild<QToolBar*>()) {
        // The pages are laid out for upright sheets: a landscape sheet would lose their foot.
        for (QAction* a : bar->actions())
            if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Portrait") ||
                a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Landscape"))
                a->setVisible(false);
        // Icons like the rest of the bar, the names in their tips: the whole bar then fits an
        // 800 pixel screen.
        bar->addSeparator();
        QAction* pdf =
            bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                           QStringLiteral("另存为PDF"), this, &ReportPreview::askSaveAsPdf);
        pdf->setObjectName(QStringLiteral("actSavePdf"));
        QAction* close = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                        QStringLiteral("关闭"), this, &QDialog::reject);
        close->setObjectName(QStringLiteral("actClose"));
    }
    // A contract is read in the preview: it opens over the whole screen with the page as wide
    // as the window (maximized where a window manager does that, and as large without one).
    if (auto* fitWidth = findChild<QAction*>(QStringLiteral("fitWidthAction"))) fitWidth->trigger();
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void ReportPreview::paintRequest(QPrinter* printer) {
    const int dpi = printer->logicalDpiY();
    if (laidOutAt_ != dpi) {
        doc_ = producer_(*printer);
        laidOutAt_ = dpi;
    }
    QPainter painter(printer);
    paintDocument(painter, *printer, doc_, printer->fromPage(), printer->toPage());
}

bool ReportPreview::saveAsPdf(const QString& path) {
    return writePdf(path, pageSize_, producer_);
}

void ReportPreview::askSaveAsPdf() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty()) saveAsPdf(path);
}

}  // namespace corvane::report
