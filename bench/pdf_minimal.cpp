// The yardstick of the host's --pdf start: a minimal Qt program that writes the same page, a
// demo contract's report, with the same fonts (the report's mapped faces at its sizes) and
// rules, straight through QPainter into a PDF. Its whole-process time is what any program
// writing that page pays: the toolkit, the fonts, the PDF. Usage: corvane_pdf_minimal FILE
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

namespace {

// families is a fallback list: characters the first face lacks come from the next one. This is how
// Chinese text still renders in the Latin-set cells.
QFont face(const QStringList& families, double points, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace

// The exit status is 2 for wrong usage, 1 when the painter cannot start or finish the PDF, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane_pdf_minimal FILE\n");
        return 2;
    }
    // Fonts and painting need a QGuiApplication, so it is created before any QFont or QPdfWriter.
    QGuiApplication app(argc, argv);
    const QStringList ming{QStringLiteral("AR PL UMing CN")};
    const QStringList kai{QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN")};
    const QStringList latin{QStringLiteral("Liberation Sans"), QStringLiteral("AR PL UMing CN")};

    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setCreator(QStringLiteral("Corvane"));
    // A4 portrait with zero margins makes the millimetre coordinates below count from the paper's
    // edge.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p;
    // begin fails when the file cannot be opened for writing.
    if (!p.begin(&writer)) return 1;
    // At QPdfWriter's default 1200 dpi this is about 47.24 dots per millimetre, so at(60, 12)
    // lands near (2834.6, 566.9).
    const double dot = writer.resolution() / 25.4;  // device dots per millimetre
    auto at = [&](double x, double y) { return QPointF(x * dot, y * dot); };
    auto line = [&](double x1, double y1, double x2, double y2) {
        p.drawLine(at(x1, y1), at(x2, y2));
    };

    p.setFont(face(kai, 18, true));
    p.drawText(at(60, 12), QStringLiteral("宁波华丰进出口有限公司"));
    p.setFont(face(kai, 15, true));
    p.drawText(at(80, 20), QStringLiteral("收 购 合 同"));
    p.setFont(face(ming, 9, true));
    p.drawText(at(2, 30), QStringLiteral("合同编号：PS101E26000001    外销合同：26HF-E0001"));
    p.drawText(at(2, 36), QStringLiteral("供方：F0001 绍兴服装厂        签约地点：宁波"));
    // The table is 4 rows of 7.4 mm, one header and three lines, running from 43.2 mm down to 72.8
    // mm.
    const double left = 1.7, right = 187.8, top = 43.2, row = 7.4;
    // These five inner rules split the table into the six columns of head.
    const double grid[] = {30.9, 99.3, 119.8, 138.2, 159.6};
    const char* const head[] = {"货号", "品名规格", "数量", "单位", "单价", "金额"};
    const char* const lines[][6] = {
        {"HF26-101", "男式棉长裤 2027.01.20交货", "1200", "PCS", "41.65", "49980.00"},
        {"HF26-102", "女式棉长裤 2027.01.20交货", "800", "PCS", "44.10", "35280.00"},
        {"HF26-103", "棉制针织套头衫", "500", "PCS", "27.44", "13720.00"},
    };
    for (int r = 0; r <= 4; ++r) line(left, top + r * row, right, top + r * row);
    line(left, top, left, top + 4 * row);
    line(right, top, right, top + 4 * row);
    for (const double x : grid) line(x, top, x, top + 4 * row);
    // xs holds each column's left edge. Text sits 1 mm inside it, with its baseline 5 mm below the
    // row's top.
    const double xs[] = {left, grid[0], grid[1], grid[2], grid[3], grid[4]};
    for (int c = 0; c < 6; ++c) {
        p.setFont(face(ming, 9, true));
        p.drawText(at(xs[c] + 1, top + 5), QString::fromUtf8(head[c]));
        for (int r = 0; r < 3; ++r) {
            // Columns 0, 4 and 5 hold codes and numbers, set in the Latin face with a Ming
            // fallback. The other columns are set in Ming.
            p.setFont(c == 0 || c >= 4 ? face(latin, 9, true) : face(ming, 9, true));
            p.drawText(at(xs[c] + 1, top + (r + 1) * row + 5), QString::fromUtf8(lines[r][c]));
        }
    }
    p.setFont(face(latin, 12, true));
    // This total, 98980.00, equals the sum of the three line amounts. Its baseline is top + 5 *
    // row + 5 = 85.2 mm.
    p.drawText(at(140, top + 5 * row + 5), QStringLiteral("98980.00"));
    p.setFont(face(ming, 7, false));
    // The terms sit at top + 7 * row = 95.0 mm and the amount in words at top + 9 * row = 109.8
    // mm.
    p.drawText(at(2, top + 7 * row),
               QStringLiteral("一、质量按确认样；二、交货地点：宁波；三、付款方式：货到付款。"));
    p.setFont(face(ming, 11, true));
    p.drawText(at(2, top + 9 * row), QStringLiteral("大写金额：玖万捌仟玖佰捌拾元整"));
    // end() finishes and flushes the PDF; a false return means the file was not written, and the
    // exit status is then 1.
    return p.end() ? 0 : 1;
}
