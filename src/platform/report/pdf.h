#pragma once
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <functional>

#include "platform/report/layout.h"

class QPaintDevice;

namespace corvane::report {

// Lays a report out for a device (measured at that device's resolution).
using Producer = std::function<Document(QPaintDevice& device)>;

// The sheet of a report's page size (layout units), upright.
QPageSize pageSizeOf(const QSizeF& units);

// Writes the pages that producer lays out for a PDF device of that page size (layout
// units) to path. False when the file cannot be written.
bool writePdf(const QString& path, const QSizeF& pageSize, const Producer& producer);

}  // namespace corvane::report
