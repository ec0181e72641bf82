/*
 * Turns a contract comparison into a flat list of ChangeRow values and prints them as a paged
 * table of mark, subject, old value and new value. changeRows builds the list from the header
 * differences, the per-line changes and the unchanged line numbers. ChangesReport::build lays out
 * the bands once, and setComparison stores the rows and fills the header captions.
 * detailBeforePrint then fills and sizes each detail row from rows_ at the row index the layout
 * passes in. run lays the report out twice so the footer can show the page total, and
 * writeChangesPdf chains these steps to produce a PDF file.
 */
#include "print/changes_report.h"

#include <QSet>
#include <algorithm>

#include "platform/report/device.h"
#include "platform/report/pdf.h"

namespace corvane::print {

using contract_diff::LineChange;
using report::Band;
using report::BandContext;
using report::BandKind;
using report::Element;
using report::ElementKind;
using report::FontSpec;
using report::mm;
using report::mmRect;

namespace {

const QString kSong = QStringLiteral("宋体");
const FontSpec kRow{kSong, 9, false};
const FontSpec kRowBold{kSong, 9, true};
const FontSpec kTitle{QStringLiteral("隶书"), 16, true};

// Columns in millimetres from the left margin: the mark, what changed, old, new.
constexpr double kMarkX = 0, kSubjectX = 13, kBeforeX = 63, kAfterX = 127, kRight = 190;
// Space kept free at each column's right edge: textBox, blockBox and the column titles shrink a
// column's width by it, so the mark column from 0 to 13 is 12 mm wide.
constexpr double kGap = 1.0;
constexpr double kPad = 0.8;  // above and below a row's text

// Name shared by the strike-through rules that detailBeforePrint adds per row; any element with
// this name is erased at the start of each row.
const char* const kStrike = "strike";

// Section and Same rows fall to the default and print no mark.
QString markOf(ChangeRow::Kind kind) {
    switch (kind) {
        case ChangeRow::Kind::Changed:
            return QStringLiteral("更改");
        case ChangeRow::Kind::Added:
            return QStringLiteral("新增");
        case ChangeRow::Kind::Removed:
            return QStringLiteral("删除");
        case ChangeRow::Kind::Unchanged:
            return QStringLiteral("未改");
        default:
            return {};
    }
}

// What an added or removed line holds, in one text.
QString contents(const LineChange& l, bool before) {
    // Each field becomes its label, a space and the chosen side's text, and the fields are joined
    // with a full-width semicolon; before picks the old side for a removed line, otherwise the new
    // side is used.
    QStringList parts;
    for (const contract_diff::FieldChange& f : l.fields)
        parts << f.label + QLatin1Char(' ') + (before ? f.before : f.after).text();
    return parts.join(QStringLiteral("；"));
}

// Subject shared by changed, added and removed rows: the line's sequence number and good number in
// one caption.
QString lineSubject(const LineChange& l) {
    return QStringLiteral("第%1行 %2").arg(l.sequence).arg(l.goodno);
}

// The cell starts kPad below the band top and runs from x to right less kGap; for example the
// old-value column 63..127 is 63 mm wide.
Element textBox(const QString& name, double x, double right, const FontSpec& font) {
    return {name, ElementKind::Text, mmRect(x, kPad, right - x - kGap, 0), font};
}
// Same geometry as textBox, but a Block element in the plain row font, used for the old and new
// values that detailBeforePrint wraps.
Element blockBox(const QString& name, double x, double right) {
    return {name, ElementKind::Block, mmRect(x, kPad, right - x - kGap, 0), kRow};
}

}  // namespace

// Sorts and drops duplicates first, then walks each run of consecutive numbers: j advances while
// the next number is one more, and a run of one prints alone. Example: {5, 1, 3, 2, 3, 9} becomes
// 1, 2, 3, 5, 9 and prints as 1-3、5、9; an empty list gives an empty string.
QString numberRuns(QList<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList runs;
    for (int i = 0; i < numbers.size();) {
        int j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        runs << (i == j ? QString::number(numbers[i])
                        : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral("、"));
}

// No archive info means this side is the live contract; otherwise the archive number, the archive
// time (empty when the time is invalid) and the archiver fill the caption.
QString versionCaption(const std::optional<contract_diff::ArchiveInfo>& info) {
    if (!info) return QStringLiteral("当前合同");
    return QStringLiteral("第%1次存档（%2，%3）")
        .arg(info->archiveNo)
        .arg(info->archived.isValid() ? info->archived.toString(QStringLiteral("yyyy.MM.dd HH:mm"))
                                      : QString(),
             info->archivedBy);
}

// Row order: a section heading with the count of changed header fields, one row per header column
// in headerColumns order, a second section heading with the line counts, the line changes in the
// order of d.lines, and finally at most one row for all unchanged lines.
QList<ChangeRow> changeRows(const contract_history::Comparison& c) {
    using Kind = ChangeRow::Kind;
    const contract_diff::Difference& d = c.difference;
    QList<ChangeRow> rows;
    rows.append({Kind::Section, QStringLiteral("表头：更改 %1 项").arg(d.header.size()), {}, {}});
    // A header column found in d.header by name prints its old and new values; any other prints as
    // Same, with the current value from c.after formatted by its column kind.
    for (const contract_diff::Column& col : contract_diff::headerColumns()) {
        const QString name = QLatin1String(col.name);
        const auto changed = std::find_if(d.header.begin(), d.header.end(),
                                          [&](const auto& f) { return f.column == name; });
        const QString label = QString::fromUtf8(col.label);
        if (changed != d.header.end())
            rows.append({Kind::Changed, label, changed->before, changed->after});
        else
            rows.append({Kind::Same,
                         label,
                         {},
                         contract_diff::shown(col.kind, c.after.header.value(name))});
    }
    QSet<int> touched;
    for (const LineChange& l : d.lines)
        if (l.kind != LineChange::Kind::Removed) touched.insert(l.sequence);
    QList<int> same;
    for (const contract_diff::LineFields& line : c.after.lines) {
        const int seq = line.value(QStringLiteral("sequence")).toInt();
        if (!touched.contains(seq)) same << seq;
    }
    // The added, removed and changed counts come from the difference itself; only the unchanged
    // count is computed here.
    rows.append({Kind::Section,
                 QStringLiteral("明细：新增 %1 行，删除 %2 行，更改 %3 行，未更改 %4 行")
                     .arg(d.added)
                     .arg(d.removed)
                     .arg(d.changed)
                     .arg(same.size()),
                 {},
                 {}});
    for (const LineChange& l : d.lines) {
        switch (l.kind) {
            case LineChange::Kind::Changed:
                // A changed line yields one row per changed field, each subject naming both the
                // line and the field.
                for (const contract_diff::FieldChange& f : l.fields)
                    rows.append({Kind::Changed, lineSubject(l) + QLatin1Char(' ') + f.label,
                                 f.before, f.after});
                break;
            case LineChange::Kind::Added:
                rows.append({Kind::Added, lineSubject(l), {}, contents(l, false)});
                break;
            case LineChange::Kind::Removed:
                rows.append({Kind::Removed, lineSubject(l), contents(l, true), {}});
                break;
        }
    }
    // All unchanged lines share one row: the subject is their count and the new-value cell lists
    // their sequence numbers as runs, e.g. 1, 3, 4 gives 1、3-4.
    if (!same.isEmpty())
        rows.append({Kind::Unchanged,
                     QStringLiteral("%1 行").arg(same.size()),
                     {},
                     QStringLiteral("第") + numberRuns(same) + QStringLiteral("行")});
    return rows;
}

// build runs once here; its callbacks capture this, so a copy of the object would still call into
// the object it was copied from.
ChangesReport::ChangesReport() {
    build();
}

void ChangesReport::build() {
    report::Report& r = report_;
    // The row count comes from rows_, so setComparison must be called before run; with no
    // comparison set the count is 0.
    r.beforeReport = [this] { report_.rowCount = int(rows_.size()); };

    Band& h = r.pageHeader;
    // The contract number and version caption elements start empty; setComparison fills them by
    // name.
    h = {QStringLiteral("changesHeader"), BandKind::PageHeader, mm(27)};
    h.add({QStringLiteral("title"), ElementKind::Text, mmRect(0, 0, kRight, 0), kTitle,
           Qt::AlignHCenter, QStringLiteral("合同更改对比")});
    h.add({QStringLiteral("orderno"), ElementKind::Text, mmRect(0, 9, kRight, 0), kRowBold});
    h.add({QStringLiteral("versions"), ElementKind::Text, mmRect(0, 14, kRight, 0), kRow});
    // Each column title spans its column less kGap, matching the detail cells built from the same
    // X constants.
    const struct {
        double x, right;
        const char* title;
    } columns[] = {{kMarkX, kSubjectX, "标记"},
                   {kSubjectX, kBeforeX, "项目"},
                   {kBeforeX, kAfterX, "原值"},
                   {kAfterX, kRight, "现值"}};
    for (const auto& col : columns)
        h.add({QStringLiteral("colTitle"), ElementKind::Text,
               mmRect(col.x, 20.5, col.right - col.x - kGap, 0), kRowBold, Qt::AlignLeft,
               QString::fromUtf8(col.title)});
    h.add({QString(), ElementKind::Rule, mmRect(0, 26, kRight, 0), {}, Qt::AlignLeft, {}, 2});

    Band& d = r.detail;
    // The 5 mm height is only a starting value; detailBeforePrint sets band.height for each row.
    d = {QStringLiteral("changesRow"), BandKind::Detail, mm(5)};
    d.add(textBox(QStringLiteral("mark"), kMarkX, kSubjectX, kRowBold));
    d.add(textBox(QStringLiteral("subject"), kSubjectX, kBeforeX, kRow));
    d.add(blockBox(QStringLiteral("before"), kBeforeX, kAfterX));
    d.add(blockBox(QStringLiteral("after"), kAfterX, kRight));
    // The section heading spans all columns, 1 mm lower than the cells; detailBeforePrint shows it
    // only on Section rows.
    d.add({QStringLiteral("section"), ElementKind::Text, mmRect(0, kPad + 1, kRight, 0), kRowBold});
    // The row rule starts at the 5 mm band height; detailBeforePrint moves it to each row's
    // computed bottom.
    d.add({QStringLiteral("rowRule"),
           ElementKind::Rule,
           mmRect(0, 5, kRight, 0),
           {},
           Qt::AlignLeft,
           {},
           0.5});
    d.beforePrint = [this](Band& b, BandContext& ctx) { detailBeforePrint(b, ctx); };

    Band& f = r.pageFooter;
    f = {QStringLiteral("changesFooter"), BandKind::PageFooter, mm(8)};
    f.add({QString(), ElementKind::Text, mmRect(80, 2, 10, 0), kRow, Qt::AlignLeft,
           QStringLiteral("页号 :")});
    f.add({QStringLiteral("pageNumber"), ElementKind::PageNumber, mmRect(90, 2, 10, 0), kRow,
           Qt::AlignRight});
    // Left empty here; run writes the "/N" total into it after counting pages.
    f.add({QStringLiteral("pageTotal"), ElementKind::Text, mmRect(100, 2, 20, 0), kRow});

    // This report uses neither the summary band nor the child band of the layout.
    r.summary.visible = false;
    r.child.visible = false;
}

// Rows are rebuilt from scratch, so a second call replaces the earlier comparison; the contract
// number and both version captions go into header elements looked up by name.
void ChangesReport::setComparison(const contract_history::Comparison& c) {
    rows_ = changeRows(c);
    Band& h = report_.pageHeader;
    h.element(QStringLiteral("orderno")).text = QStringLiteral("合同号：") + c.orderno;
    h.element(QStringLiteral("versions")).text =
        QStringLiteral("原：%1    现：%2")
            .arg(versionCaption(c.beforeInfo), versionCaption(c.afterInfo));
}

void ChangesReport::detailBeforePrint(Band& band, BandContext& ctx) {
    using Kind = ChangeRow::Kind;
    // ctx.row indexes rows_, whose size beforeReport gave as the row count; at() expects it in
    // range.
    const ChangeRow& row = rows_.at(ctx.row);
    // Strike rules are added per row below, so any already on the band are removed first and only
    // this row's strikes remain.
    band.elements.erase(
        std::remove_if(band.elements.begin(), band.elements.end(),
                       [](const Element& e) { return e.name == QLatin1String(kStrike); }),
        band.elements.end());
    // A Section row blanks the four cells and shows only its heading; any other row hides the
    // heading.
    const bool section = row.kind == Kind::Section;
    Element& sec = band.element(QStringLiteral("section"));
    sec.visible = section;
    sec.text = section ? row.subject : QString();
    Element& mark = band.element(QStringLiteral("mark"));
    Element& subject = band.element(QStringLiteral("subject"));
    Element& before = band.element(QStringLiteral("before"));
    Element& after = band.element(QStringLiteral("after"));
    mark.text = markOf(row.kind);
    subject.text = section ? QString() : row.subject;
    before.text = section ? QString() : row.before;
    after.text = section ? QString() : row.after;

    // Old and new values wrap to their cells' widths in the row font; an empty value counts as
    // zero lines, not one.
    const double pitch = ctx.measurer.lineHeight(kRow);
    const QStringList beforeLines =
        before.text.isEmpty()
            ? QStringList()
            : report::wrapText(ctx.measurer, kRow, before.text, before.rect.width());
    const QStringList afterLines =
        after.text.isEmpty() ? QStringList()
                             : report::wrapText(ctx.measurer, kRow, after.text, after.rect.width());
    // The row is as tall as the longer of the two wrapped values, and at least one line. Example:
    // old wraps to 2 lines and new to 3, so height = mm(0.8) + 3 × pitch + mm(0.8). A Section row
    // is always one line, set 1 mm lower.
    const int lines = std::max({1, int(beforeLines.size()), int(afterLines.size())});
    // Each value cell gets its own line count times pitch plus one unit, so an empty value gets
    // height 1.
    before.rect.setHeight(beforeLines.size() * pitch + 1);
    after.rect.setHeight(afterLines.size() * pitch + 1);
    const double height =
        section ? mm(kPad + 1) + pitch + mm(kPad) : mm(kPad) + lines * pitch + mm(kPad);

    // The old value stays legible under a single rule through the middle of each line.
    if (row.kind == Kind::Changed || row.kind == Kind::Removed)
        for (int i = 0; i < beforeLines.size(); ++i) {
            // Only Changed and Removed rows strike their old value: each wrapped line gets a pen-1
            // rule 0.55 of a pitch below that line's top, as wide as the line's measured text but
            // no wider than the cell, and lines of zero width are skipped.
            const double width =
                std::min(before.rect.width(), ctx.measurer.textWidth(kRow, beforeLines[i]));
            if (width <= 0) continue;
            band.add({QLatin1String(kStrike),
                      ElementKind::Rule,
                      QRectF(before.rect.x(), before.rect.y() + i * pitch + pitch * 0.55, width, 0),
                      {},
                      Qt::AlignLeft,
                      {},
                      1});
        }
    // The separator rule and the band height both follow the computed height, so the rule always
    // sits at the row's foot.
    Element& rule = band.element(QStringLiteral("rowRule"));
    rule.rect.moveTop(height);
    band.height = height;
}

// Lays out once with the total cleared, only to count pages, then writes "/N" into the footer and
// lays out again so the returned document shows the total.
report::Document ChangesReport::run(const report::Measurer& measurer) {
    Element& total = report_.pageFooter.element(QStringLiteral("pageTotal"));
    total.text.clear();
    const int pages = int(report::layout(report_, measurer).pages.size());
    total.text = QStringLiteral("/") + QString::number(pages);
    return report::layout(report_, measurer);
}

// Text is measured against the given device, so the wraps and the page count match what is painted
// on it.
report::Document ChangesReport::run(QPaintDevice& device) {
    return run(report::DeviceMeasurer(&device));
}

// The layout runs inside writePdf's callback on the device it supplies, and the result is
// writePdf's own success flag.
bool writeChangesPdf(const contract_history::Comparison& comparison, const QString& path) {
    ChangesReport r;
    r.setComparison(comparison);
    return report::writePdf(path, r.report().pageSize,
                            [&r](QPaintDevice& device) { return r.run(device); });
}

}  // namespace corvane::print
