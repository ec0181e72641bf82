#pragma once
#include <QPrintPreviewDialog>
#include <QSizeF>
#include <QString>

#include "platform/report/layout.h"
#include "platform/report/pdf.h"

class QPrinter;

namespace corvane::report {

// The report engine's preview window: the pages as the printer will print them, page
// navigation, zoom, printer choice and set-up, print, save as PDF and close. The pages are
// laid out again only when the printer's resolution differs from the last layout's.
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
  public:
    ReportPreview(QPrinter* printer, const QSizeF& pageSize, Producer producer,
                  QWidget* parent = nullptr);

    // The pages of the last layout.
    int pageCount() const { return int(doc_.pages.size()); }
    // Saves the pages as they are shown to a PDF file; false when it cannot be written.
    bool saveAsPdf(const QString& path);

  private:
    void paintRequest(QPrinter* printer);
    void askSaveAsPdf();

    QSizeF pageSize_;
    Producer producer_;
    Document doc_;
    int laidOutAt_ = 0;  // resolution of doc_, 0 before the first layout
};

}  // namespace corvane::report
