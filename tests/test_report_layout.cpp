#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>

#include "platform/report/fonts.h"
#include "platform/report/format.h"
#include "platform/report/layout.h"

using namespace corvane::report;

namespace {

// Widths without a device: a Chinese character one em (the point size in layout units), any
// other character half an em; lines one and a half em apart.
class GridMeasurer : public Measurer {
  public:
    double textWidth(const FontSpec& font, const QString& text) const override {
        double w = 0;
        for (QChar c : text) w += (c.unicode() >= 0x2E80 ? 1.0 : 0.5) * font.points;
        return w;
    }
    double lineHeight(const FontSpec& font) const override { return font.points * 1.5; }
};

const FontSpec kTen{QStringLiteral("宋体"), 10};

struct WrapCase {
    const char* text;
    double width;
    QStringList lines;
    const char* why;
};

}  // namespace

TEST(ReportWrap, BreaksChineseAnywhereAndLatinBetweenWords) {
    const WrapCase cases[] = {
        {"男式棉长裤女式棉长裤", 40, {"男式棉长", "裤女式棉", "长裤"}, "Chinese wraps anywhere"},
        {"cotton pants long", 55, {"cotton", "pants long"}, "Latin wraps between words"},
        {"棉长裤 cotton pants", 60, {"棉长裤", "cotton pants"}, "a mix keeps the word whole"},
        {"abcdefghijklmn", 30, {"abcdef", "ghijkl", "mn"}, "a word wider than the line is cut"},
        {"0574-87300999, 0574-87300998",
         80,
         {"0574-87300999,", "0574-87300998"},
         "numbers apart by a blank break there, not inside one"},
        {"第一行\r\n第二行\n\n第四", 100, {"第一行", "第二行", "", "第四"}, "line ends kept"},
        {"", 50, {""}, "an empty text is one empty line"},
    };
    GridMeasurer m;
    for (const WrapCase& c : cases)
        EXPECT_EQ(wrapText(m, kTen, QString::fromUtf8(c.text), c.width), c.lines) << c.why;
}

namespace {

struct FitCase {
    const char* text;
    double points;  // designed
    QSizeF box;     // layout units; a height of 0 is one designed line
    double fitted;  // points printed
    QStringList lines;
    bool elided;
    const char* why;
};

}  // namespace

// With the grid measurer a 10 pt Chinese character is 10 units wide, anything else 5, a line
// 15 units high; the floor of 10 pt is 7 pt (10.5 units a line).
TEST(ReportFit, ShrinksInHalfPointsToTheFloorThenWrapsThenElides) {
    const FitCase cases[] = {
        {"0574-87300100", 10, {70, 0}, 10, {"0574-87300100"}, false, "fits as is"},
        {"0574-87300100", 10, {62, 0}, 9.5, {"0574-87300100"}, false, "shrinks one step"},
        {"0574-87300100", 10, {45.5, 0}, 7, {"0574-87300100"}, false, "fits only at the floor"},
        {"宁波华纺进出口有限公司",
         10,
         {100, 0},
         9,
         {"宁波华纺进出口有限公司"},
         false,
         "Chinese shrinks like any other text"},
        {"男式棉长裤女式棉长裤",
         10,
         {40, 25},
         7,
         {"男式棉长裤", "女式棉长裤"},
         false,
         "below the floor it wraps, Chinese anywhere, in the box's two lines"},
        {"cotton pants long",
         10,
         {40, 25},
         7,
         {"cotton", "pants long"},
         false,
         "Latin wraps between words"},
        {"男式棉长裤女式棉长裤",
         10,
         {40, 0},
         7,
         {"男式棉长裤…"},
         true,
         "a box of one line keeps what fits and says that more was there"},
        {"12345678901234567890",
         10,
         {40, 21},
         7,
         {"12345678901", "234567890"},
         false,
         "digits only: no break between them, so they break where the line is full"},
        {"12345678901234567890123456789",
         10,
         {40, 21},
         7,
         {"12345678901", "2345678901…"},
         true,
         "digits beyond the box's lines end in an ellipsis, not a cut figure"},
        {"abcdefgh", 6, {20, 0}, 6, {"abcde…"}, true, "a 6 pt type has no smaller size"},
        {"", 10, {40, 0}, 10, {}, false, "empty: nothing to print"},
        {"男式棉长裤女式棉长裤",
         10,
         {0, 0},
         10,
         {"男式棉长裤女式棉长裤"},
         false,
         "no width: the text is as wide as it is"},
    };
    GridMeasurer m;
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.why);
        const FittedText fit = fitText(m, FontSpec(QStringLiteral("宋体"), c.points),
                                       QString::fromUtf8(c.text), c.box);
        EXPECT_DOUBLE_EQ(fit.font.points, c.fitted);
        EXPECT_EQ(fit.lines, c.lines);
        EXPECT_EQ(fit.elided, c.elided);
        if (c.box.width() > 0) {
            for (const QString& line : fit.lines)
                EXPECT_LE(m.textWidth(fit.font, line), c.box.width());
        }
    }
    EXPECT_DOUBLE_EQ(shrinkFloor(9), 6.3);
    EXPECT_DOUBLE_EQ(shrinkFloor(7), 6) << "6 pt is the least";
    EXPECT_DOUBLE_EQ(shrinkFloor(5), 5) << "a smaller type keeps its size";
}

namespace {

// A report of the engine's bands: a header with the page number, one 20-unit detail row per
// row, a summary, a child block, and a 100-unit footer.
Report smallReport(int rows, const QString& terms = QStringLiteral("条款")) {
    Report r;
    r.pageSize = QSizeF(600, 800);
    r.marginLeft = r.marginTop = r.marginRight = r.marginBottom = 20;
    r.pageHeader = {QStringLiteral("H"), BandKind::PageHeader, 50};
    r.pageHeader.add({QStringLiteral("title"), ElementKind::Text, QRectF(10, 5, 0, 0), kTen,
                      Qt::AlignLeft, QStringLiteral("合同")});
    r.pageHeader.add({QStringLiteral("no"), ElementKind::PageNumber, QRectF(300, 5, 50, 0), kTen,
                      Qt::AlignRight});
    r.detail = {QStringLiteral("D"), BandKind::Detail, 20};
    r.detail.add({QStringLiteral("row"), ElementKind::Frame, QRectF(0, 0, 500, 20)});
    r.detail.add({QStringLiteral("text"), ElementKind::Text, QRectF(5, 3, 0, 0), kTen});
    r.detail.beforePrint = [](Band& b, BandContext& ctx) {
        b.element(QStringLiteral("text")).text = QStringLiteral("行%1").arg(ctx.row + 1);
    };
    r.summary = {QStringLiteral("S"), BandKind::Summary, 30};
    r.summary.add({QStringLiteral("sum"), ElementKind::Text, QRectF(5, 5, 0, 0), kTen,
                   Qt::AlignLeft, QStringLiteral("合计")});
    r.child = {QStringLiteral("C"), BandKind::Child, 0};
    r.child.add({QStringLiteral("terms"), ElementKind::Block, QRectF(5, 0, 100, 0), kTen,
                 Qt::AlignLeft, terms});
    r.child.beforePrint = [](Band& b, BandContext& ctx) {
        Element& e = b.element(QStringLiteral("terms"));
        const int n = int(wrapText(ctx.measurer, e.font, e.text, e.rect.width()).size());
        e.rect.setHeight(n * 15);
        b.height = e.rect.bottom();
    };
    r.pageFooter = {QStringLiteral("F"), BandKind::PageFooter, 100};
    r.pageFooter.add({QStringLiteral("box"),
                      ElementKind::Frame,
                      QRectF(0, 0, 500, 90),
                      {},
                      Qt::AlignLeft,
                      QString(),
                      3});
    r.rowCount = rows;
    return r;
}

// The page's items of one band.
QList<Item> itemsOf(const Page& p, const QString& band) {
    QList<Item> out;
    for (const Item& it : p.items)
        if (it.band == band) out.append(it);
    return out;
}

}  // namespace

TEST(ReportLayout, FooterIsKeptFreeOnEveryPageAndRowsGoOnTheNext) {
    // Body room: 800 - 20 - 20 - 50 header - 100 footer = 610, so 30 rows of 20 a page.
    Report r = smallReport(70);
    GridMeasurer m;
    const Document doc = layout(r, m);
    ASSERT_EQ(doc.pages.size(), 3);
    const double footerTop = 800 - 20 - 100;
    int rows = 0;
    for (int p = 0; p < doc.pages.size(); ++p) {
        const Page& page = doc.pages[p];
        EXPECT_EQ(itemsOf(page, "H").size(), 2) << "page header on page " << p + 1;
        EXPECT_EQ(itemsOf(page, "H")[1].text, QString::number(p + 1));
        ASSERT_EQ(itemsOf(page, "F").size(), 1) << "page footer on page " << p + 1;
        EXPECT_DOUBLE_EQ(itemsOf(page, "F")[0].rect.top(), footerTop);
        for (const Item& it : page.items)
            if (it.band != "F") {
                EXPECT_LE(it.rect.bottom(), footerTop) << it.text.toStdString();
            }
        rows += int(itemsOf(page, "D").size()) / 2;
    }
    EXPECT_EQ(rows, 70);
    EXPECT_EQ(itemsOf(doc.pages[0], "D").size(), 60);
    EXPECT_EQ(itemsOf(doc.pages[2], "S").size(), 1) << "the summary follows the last row";
}

TEST(ReportLayout, ReportWithoutRowsPrintsHeaderSummaryChildAndFooter) {
    Report r = smallReport(0);
    GridMeasurer m;
    const Document doc = layout(r, m);
    ASSERT_EQ(doc.pages.size(), 1);
    for (const char* band : {"H", "S", "C", "F"})
        EXPECT_FALSE(itemsOf(doc.pages[0], band).isEmpty()) << band;
}

TEST(ReportLayout, BandTallerThanAPageIsCutBetweenLines) {
    // 60 lines of terms at 15 units: more than one page's room (40 lines). The band starts
    // on a page of its own and runs over onto a third; no line is lost or cut.
    QStringList lines;
    for (int i = 1; i <= 60; ++i) lines << QStringLiteral("第%1条").arg(i);
    Report r = smallReport(1, lines.join('\n'));
    GridMeasurer m;
    const Document doc = layout(r, m);
    ASSERT_EQ(doc.pages.size(), 3);
    QStringList printed;
    for (const Page& p : doc.pages)
        for (const Item& it : itemsOf(p, "C")) {
            printed << it.text;
            EXPECT_LE(it.rect.bottom(), 800 - 20 - 100) << it.text.toStdString();
            EXPECT_GE(it.rect.top(), 20 + 50) << it.text.toStdString();
        }
    EXPECT_EQ(printed, lines);
}

namespace {

// The small report with three values in boxes of the summary band: one a step too wide, one
// to wrap in a box of two floor lines, one to elide in a box of one line.
Report fittingReport() {
    Report r = smallReport(2, QStringLiteral("交货期: 合同签订后四十五天内交货 within 45 days"));
    r.summary.add({QStringLiteral("tel"), ElementKind::Text, QRectF(60, 5, 62, 0), kTen,
                   Qt::AlignLeft, QStringLiteral("0574-87300100")});
    r.summary.add({QStringLiteral("goods"), ElementKind::Text, QRectF(130, 5, 40, 25), kTen,
                   Qt::AlignLeft, QStringLiteral("男式棉长裤女式棉长裤")});
    r.summary.add({QStringLiteral("name"), ElementKind::Text, QRectF(180, 5, 40, 0), kTen,
                   Qt::AlignRight, QStringLiteral("宁波华纺进出口有限公司")});
    return r;
}

}  // namespace

TEST(ReportLayout, ValuesStayInsideTheirBoxes) {
    Report r = fittingReport();
    GridMeasurer m;
    const Document doc = layout(r, m);
    ASSERT_EQ(doc.pages.size(), 1);
    const QList<Item> summary = itemsOf(doc.pages[0], "S");
    ASSERT_EQ(summary.size(), 5) << "合计, the shrunk number, two wrapped lines, one elided";
    // The band starts at 20 + 50 + 2 x 20 = 110 on the page.
    const QRectF boxes[] = {QRectF(80, 115, 62, 15), QRectF(150, 115, 40, 25),
                            QRectF(200, 115, 40, 15)};
    for (const Item& it : summary.mid(1)) {
        SCOPED_TRACE(it.text.toStdString());
        EXPECT_TRUE(std::any_of(std::begin(boxes), std::end(boxes),
                                [&](const QRectF& b) { return b.contains(it.rect); }));
        EXPECT_LE(m.textWidth(it.font, it.text), it.rect.width());
    }
    EXPECT_DOUBLE_EQ(summary[1].rect.bottom(), 130) << "the shrunk line on the designed foot";
    EXPECT_EQ(summary[1].designedPoints, 10);
    EXPECT_EQ(summary[2].text + summary[3].text, "男式棉长裤女式棉长裤");
    EXPECT_DOUBLE_EQ(summary[3].rect.top(), summary[2].rect.bottom());
    EXPECT_TRUE(summary[4].text.endsWith(QChar(0x2026)));
    EXPECT_EQ(summary[4].align, Qt::AlignRight);
}

// The reference holds the three fitted values of the summary band: the number one step
// smaller, the goods on two lines at the floor, the company's name cut short with "…".
TEST(ReportLayout, DumpMatchesTheReference) {
    Report r = fittingReport();
    GridMeasurer m;
    const QString got = dump(layout(r, m));
    if (qEnvironmentVariableIsSet("CORVANE_WRITE_REFERENCE")) {
        QFile out(QStringLiteral(CORVANE_TESTS_DIR "/reference/report_small.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(got.toUtf8());
    }
    QFile ref(QStringLiteral(CORVANE_TESTS_DIR "/reference/report_small.txt"));
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly)) << qPrintable(ref.fileName());
    EXPECT_EQ(got.toStdString(), ref.readAll().toStdString());
}

TEST(ReportFormat, NumberPatterns) {
    const struct {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {0.5, "#########.00", ".50"},  // no required digit before the point
        {0.5, "#######0.00###", "0.50"},
        {12.3456, "#######0.00###", "12.3456"},
        {12.1234567, "#######0.00###", "12.12346"},
        {1234567.5, "###,###,###.#####", "1,234,567.5"},
        {1200, "###,###,###.#####", "1,200"},
        {0, "###,###,###.#####", "0"},
        {1234567.456, "###,###,###.00", "1,234,567.46"},
        {-1234.5, "###,###,###.00", "-1,234.50"},
        {-0.001, "#########.00", ".00"},  // no minus before a zero
        // Rounded half away from zero in decimal, whatever side of the tie the binary value
        // lies: through the four decimals a money column keeps for up to four places...
        {1.0005, "0.000", "1.001"},
        {-2.675, "###,###,###.00", "-2.68"},
        {0.5, "0", "1"},
        // ...and from the number's shortest decimal form for more places.
        {12.123455, "#######0.00###", "12.12346"},
        {-10.000005, "#########.#####", "-10.00001"},
        {0.1 + 0.2, "#########.#####", ".3"},  // 0.30000000000000004 is no tie
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.pattern), QString::fromLatin1(c.text))
            << c.value << " " << c.pattern;
    EXPECT_EQ(formatDate(QDate(2026, 3, 7), "YYYY-MM-DD"), "2026-03-07");
    EXPECT_EQ(formatDate(QDate(), "YYYY-MM-DD"), "");
}

TEST(ReportFonts, EveryMappedFaceIsInstalled) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& face : allMappedFaces())
        EXPECT_TRUE(installed.contains(face))
            << qPrintable(face) << " (scripts/deps.sh installs it)";
    EXPECT_EQ(mappedFaces("隶书").first(), "AR PL UKai CN");
    EXPECT_EQ(mappedFaces("Arial").first(), "Liberation Sans");
}
