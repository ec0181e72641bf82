#pragma once
#include <QList>
#include <QString>

#include "data/contract_history.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"

class QPaintDevice;

namespace corvane::print {

// One printed row of the comparison: a section's heading, a header field or a line's field
// old and new, a line added or removed with what it holds, an unchanged header field, or the
// unchanged lines in one row.
struct ChangeRow {
    enum class Kind { Section, Changed, Added, Removed, Same, Unchanged };
    Kind kind = Kind::Same;
    QString subject, before, after;
    bool operator==(const ChangeRow&) const = default;
};

// The rows of a comparison: the header's columns (changed ones old and new), then each
// changed, added and removed line, then the unchanged lines as a count with their numbers.
QList<ChangeRow> changeRows(const contract_history::Comparison& comparison);
// "1-3、5、7-9": numbers in order with runs joined.
QString numberRuns(QList<int> numbers);
// "第2次存档（2026.03.05 09:30，张伟）", or "当前合同" for none.
QString versionCaption(const std::optional<contract_diff::ArchiveInfo>& info);

// The comparison report: a contract beside an earlier version, every changed value with the
// old one struck through and the new one beside it. Built once; each run prints the
// comparison set last.
class ChangesReport {
  public:
    ChangesReport();

    report::Report& report() { return report_; }
    void setComparison(const contract_history::Comparison& comparison);
    const QList<ChangeRow>& rows() const { return rows_; }

    // Lays the report out (pages counted first for the footer's total).
    report::Document run(QPaintDevice& device);
    report::Document run(const report::Measurer& measurer);

  private:
    void build();
    void detailBeforePrint(report::Band& band, report::BandContext& ctx);

    report::Report report_;
    QList<ChangeRow> rows_;
};

// Writes the comparison report to a PDF file; false when it cannot be written.
bool writeChangesPdf(const contract_history::Comparison& comparison, const QString& path);

}  // namespace corvane::print
