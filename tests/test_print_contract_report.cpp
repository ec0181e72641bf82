// The contract report: its band rules on a fixed-width measurer, and PDFs of the demo's
// contracts on each engine checked with the poppler tools.
#include <gtest/gtest.h>

#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/report/device.h"
#include "platform/report/layout.h"
#include "print/contract_report.h"
#include "print/fmprint.h"
#include "print/upper_amount.h"
#include "support/data_rules.h"

using namespace corvane;
using namespace corvane::print;
using corvane::report::mm;

namespace {

// Widths without a device: a Chinese character one em, anything else half an em.
class GridMeasurer : public report::Measurer {
  public:
    // Each character adds f.points × 120 / 72 units for a code point at or above 0x2E80 and half
    // that below it. For a 9-point font a Chinese character is 15 units and "G" is 7.5, so the
    // same text gets the same width on any machine.
    double textWidth(const report::FontSpec& f, const QString& text) const override {
        double w = 0;
        for (QChar c : text) w += (c.unicode() >= 0x2E80 ? 1.0 : 0.5) * f.points * 120 / 72;
        return w;
    }
    // Twice the point size, so a 9-point line is 18 units high whatever the font family.
    double lineHeight(const report::FontSpec& f) const override { return f.points * 2; }
};

// A numbered goods row: quantity 10, price 0.5 and amount 5, which the detail band prints as "10",
// "0.50" and "5.00". The good number "G<i>" and the numbered description make each row findable in
// the band's texts.
PrintLine goodsLine(int i, const QString& perUnit = "Y", const QString& remarks = {}) {
    return {QStringLiteral("G%1").arg(i),
            QStringLiteral("男式棉长裤%1").arg(i),
            "PCS",
            remarks,
            "Y",
            perUnit,
            10.0,
            0.5,
            5.0};
}

PrintContract contract(int lines) {
    PrintContract c;
    // The trailing spaces in the order number are kept.
    c.orderno = "PS101E26000001  ";
    c.supplier = "F0001";
    // 12.5 is the amount whose capital wording the empty-contract test looks for in the summary
    // band.
    c.totalAmount = 12.5;
    c.totalQuantity = 100.0;
    c.comments = "说明";
    c.generalTerms = "条款";
    for (int i = 1; i <= lines; ++i) c.lines.append(goodsLine(i));
    return c;
}

// Keeps the items of one band on one page, in the order the document holds them. doc.pages.at()
// needs the page to exist.
QList<report::Item> items(const report::Document& doc, const QString& band, int page) {
    QList<report::Item> out;
    for (const report::Item& it : doc.pages.at(page).items)
        if (it.band == band) out.append(it);
    return out;
}

// Drops frames and pictures, so the lists compare only printed strings.
QStringList texts(const QList<report::Item>& items) {
    QStringList out;
    for (const report::Item& it : items)
        if (it.kind == report::ElementKind::Text) out << it.text;
    return out;
}

}  // namespace

// The uppercase "G" and the lowercase "g " with a trailing space give the same form, and an empty
// code falls back to Purchase.
TEST(PrintContractForm, FormByTradeMethodAndBlockHeights) {
    const struct {
        const char* code;
        ContractForm form;
    } forms[] = {{"G", ContractForm::Process}, {"B", ContractForm::Process},
                 {"H", ContractForm::Proxy},   {"A", ContractForm::Purchase},
                 {"", ContractForm::Purchase}, {"g ", ContractForm::Process}};
    for (const auto& f : forms) EXPECT_EQ(formForTradeMethod(f.code), f.form) << f.code;
    // These numbers agree with round((100 − first) × second × third / 100) + 1, the rule written
    // out in the detail-row test. For (5, 3, 19), 95 × 3 × 19 / 100 = 54.15, which rounds to 54,
    // plus one gives 55.
    EXPECT_EQ(blockHeight(5, 3, 19), 55);
    EXPECT_EQ(blockHeight(0, 3, 19), 58);
    EXPECT_EQ(blockHeight(90, 1, 20), 3);
    EXPECT_EQ(blockHeight(5, 0, 19), 1) << "a block without text is one unit high";
}

// With no goods lines the detail band draws nothing on the single page, while the header, summary,
// terms and footer bands still print.
TEST(PrintContractReport, ContractWithoutLinesPrintsEveryOtherBand) {
    ContractReport r;
    r.setContract(contract(0));
    const report::Document doc = r.run(GridMeasurer());
    ASSERT_EQ(doc.pages.size(), 1);
    for (const char* band : {"QRBand2", "QRBand5", "ChildBand1", "QRBand7"})
        EXPECT_FALSE(items(doc, band, 0).isEmpty()) << band;
    EXPECT_TRUE(items(doc, "QRBand4", 0).isEmpty());
    // The footer's page total reads "/1" for a one-page contract.
    EXPECT_TRUE(texts(items(doc, "QRBand7", 0)).contains("/1"));
    EXPECT_TRUE(texts(items(doc, "QRBand5", 0)).contains("壹拾贰元伍角整"));
}

// The per-unit flag decides whether quantity, unit and price print. Rows flagged "n" or " " give
// only the good number, the description and the amount, while a lowercase "y" prints all three as
// "Y" does.
TEST(PrintContractReport, DetailRowsFollowTheirFlagsAndLookups) {
    ContractReport r;
    PrintContract c = contract(0);
    c.lines = {goodsLine(1, "n"), goodsLine(2, "y"), goodsLine(3, " "), goodsLine(4, "Y", "   "),
               goodsLine(5, "Y", "2027.01.20交货")};
    c.lines[1].unit = "XYZ";     // not in the units dictionary: the code prints
    c.totalAmount = QVariant();  // null: the capital line keeps its label only
    r.setContract(c);
    // Only "PCS" has a name here, so row 2's "XYZ" comes back empty and the code itself is
    // printed.
    r.setUnitLookup([](const QString& code) { return code == "PCS" ? QString("件") : QString(); });
    // An empty supplier name makes the footer print the supplier's code instead (checked below).
    r.setSupplierLookup([](const QString&) { return QString(); });
    const report::Document doc = r.run(GridMeasurer());
    ASSERT_EQ(doc.pages.size(), 1);
    // A remarks value of only spaces adds nothing. Only row 5 adds the remarks label and its text,
    // after its amount.
    EXPECT_EQ(texts(items(doc, "QRBand4", 0)), QStringList({"G1",
                                                            "男式棉长裤1",
                                                            "5.00",  // "n"
                                                            "G2",
                                                            "男式棉长裤2",
                                                            "10",
                                                            "XYZ",
                                                            "0.50",
                                                            "5.00",  // "y"
                                                            "G3",
                                                            "男式棉长裤3",
                                                            "5.00",  // blank
                                                            "G4",
                                                            "男式棉长裤4",
                                                            "10",
                                                            "件",
                                                            "0.50",
                                                            "5.00",  // blank remarks
                                                            "G5",
                                                            "男式棉长裤5",
                                                            "10",
                                                            "件",
                                                            "0.50",
                                                            "5.00",
                                                            "交货日期/说明",
                                                            "2027.01.20交货"}));
    // The frame heights, in band order: one per goods row, then the remarks box.
    QList<double> frames;
    for (const report::Item& it : items(doc, "QRBand4", 0))
        if (it.kind == report::ElementKind::Frame) frames << it.rect.height();
    ASSERT_EQ(frames.size(), 6) << "five rows and one remarks box";
    // Each row is the fixed 7.4 mm high, whether or not its quantity columns print.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(frames[i], mm(7.4), 0.01) << "row " << i + 1;
    // One remarks line: round(95 x 1 x 19 / 100) + 1 = 19 units, and 8 below it.
    const report::Item box = items(doc, "QRBand4", 0).at(items(doc, "QRBand4", 0).size() - 3);
    // The box is the third item from the end, with the remarks label and the remarks text after it
    // in the band.
    EXPECT_EQ(box.kind, report::ElementKind::Frame);
    EXPECT_NEAR(box.rect.height(), mm(9.3) + 19 + 8 - mm(7.2), 0.01);

    // With a null total the summary still prints its label, but no capital wording with its
    // closing "整".
    const QStringList summary = texts(items(doc, "QRBand5", 0));
    EXPECT_TRUE(summary.contains("合计(人民币大写)"));
    EXPECT_FALSE(summary.contains("整"));
    EXPECT_TRUE(texts(items(doc, "QRBand7", 0)).contains("F0001")) << "the supplier's code";
}

// Eighty numbered terms are more than one page holds, so the terms band must carry over onto a
// following page.
TEST(PrintContractReport, PageAfterTheSummaryCarriesTheShortHeader) {
    ContractReport r;
    PrintContract c = contract(1);
    QStringList terms;
    for (int i = 1; i <= 80; ++i) terms << QStringLiteral("第%1条 交货期按合同规定。").arg(i);
    c.generalTerms = terms.join("\n");
    r.setContract(c);
    const report::Document doc = r.run(GridMeasurer());
    ASSERT_GE(doc.pages.size(), 2);
    const QStringList first = texts(items(doc, "QRBand2", 0));
    const QStringList second = texts(items(doc, "QRBand2", 1));
    EXPECT_TRUE(first.contains("金额"));
    // Only the first page's header carries the column titles such as "金额". A page that follows the
    // summary gets the title alone.
    EXPECT_FALSE(second.contains("金额")) << "no column titles after the summary";
    EXPECT_TRUE(second.contains("出口产品购销合同"));
    QStringList printed;
    // The terms band's texts are gathered page after page, in print order.
    for (int p = 0; p < doc.pages.size(); ++p) printed << texts(items(doc, "ChildBand1", p));
    // The first ChildBand1 text is left out of the comparison. The rest must equal the 80 terms in
    // order, so a term lost or repeated at the page break fails the test.
    EXPECT_EQ(printed.mid(1), terms) << "every term printed once";
}

namespace {

// Every value as long as its column lets it be, or longer than the demo's by far.
PrintContract longValues() {
    // Starts from the empty contract and overwrites every field whose fit is checked below.
    PrintContract c = contract(0);
    c.orderno = "PS101E26000001";
    c.signSite = "浙江省宁波市海曙区";
    c.signDate = QDate(2026, 3, 5);
    c.telephone = "0574-87300100, 87300101 转 8021";
    c.fax = "0574-87300999, 87300998";
    c.supplier = "F0001";
    // The total quantity is expected back grouped as "12,345,678.5", while the line's own quantity
    // is expected ungrouped.
    c.totalQuantity = 12345678.5;
    c.totalAmount = 999999999.99;
    // A 64-character fingerprint, as a signed contract carries.
    c.signedFingerprint = QString(64, u'a');
    PrintLine l = goodsLine(1);
    l.goodNo = "HF26-101-NAVY-XXL-01";
    l.unit = "DOZ";
    l.quantity = 1234567.125;
    l.price = 12345.678;
    l.amount = 99999999.99;
    l.comments = "2027.01.20交货";
    c.lines = {l, goodsLine(2)};
    c.lines[1].unit = "CTN";  // a unit whose name does not fit its column even at the floor
    return c;
}

const Company kLongCompany{"宁波华纺进出口有限公司",
                           "宁波市海曙区中山西路188号华纺大厦十二楼1201室",
                           "中国银行宁波市分行 8100 1234 5678 9012 3456", "330203144071234"};

// Texts of a page that share a line and run into each other, and texts under the picture.
QStringList collisions(const report::Page& page) {
    // The footer's picture rectangle stays null when no QRBand7 picture is present, and the
    // picture check is then skipped.
    QStringList out;
    QList<report::Item> texts;
    QRectF picture;
    for (const report::Item& it : page.items) {
        if (it.kind == report::ElementKind::Text) texts << it;
        if (it.kind == report::ElementKind::Picture && it.band == "QRBand7") picture = it.rect;
    }
    for (int i = 0; i < texts.size(); ++i) {
        const QRectF a = texts[i].rect;
        if (!picture.isNull() && a.intersects(picture)) out << texts[i].text + " / picture";
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRectF b = texts[j].rect;
            // The two overlaps on each axis; a negative value means the boxes are apart.
            const double across = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
            const double down = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            // A pair counts only if it overlaps across by more than 0.01 and down by more than
            // half the shorter height. For two 10-high texts overlapping 3 across, 6 down is
            // reported, while 4 down (texts on adjacent lines) is not.
            if (across > 0.01 && down > std::min(a.height(), b.height()) / 2)
                out << texts[i].text + " / " + texts[j].text;
        }
    }
    return out;
}

}  // namespace

// Values far longer than the demo's, in each form, with the manager's picture: each text
// fits the room it is printed in, none runs into another or under the picture, a goods row
// holds its texts, and every value is printed whole.
TEST(PrintContractReport, LongValuesKeepToTheirBoxesAndArePrintedWhole) {
    const GridMeasurer m;
    // The same long values in each form, since each form lays out its own header and footer.
    for (ContractForm form : {ContractForm::Purchase, ContractForm::Process, ContractForm::Proxy}) {
        SCOPED_TRACE(int(form));
        ContractReport r;
        r.setContract(longValues());
        r.setForm(form);
        r.setCompany(kLongCompany);
        r.setUnitLookup([](const QString& code) {
            return code == "DOZ" ? QStringLiteral("打(十二件)")
                                 : QStringLiteral("箱(每箱十二打共一百四十四件)");
        });
        r.setSupplierLookup([](const QString&) {
            return QStringLiteral("浙江省杭州市萧山区通用服装辅料有限责任公司");
        });
        // A plain white 40 × 40 image is enough to put a picture in the footer for the overlap
        // check.
        QImage signature(40, 40, QImage::Format_RGB32);
        signature.fill(Qt::white);
        r.setSignature(signature);
        const report::Document doc = r.run(m);
        ASSERT_EQ(doc.pages.size(), 1);
        const report::Page& page = doc.pages[0];
        QString printed;
        for (const report::Item& it : page.items) {
            if (it.kind != report::ElementKind::Text) continue;
            printed += it.text;
            // Measured with the same grid measurer that laid out the page, so a text wider than
            // its rectangle would be clipped. The 0.01 allows for rounding.
            EXPECT_LE(m.textWidth(it.font, it.text), it.rect.width() + 0.01)
                << it.text.toStdString();
            // A text ending in the ellipsis character would mean a value was shortened to fit.
            EXPECT_FALSE(it.text.endsWith(QChar(0x2026))) << it.text.toStdString();
        }
        EXPECT_TRUE(collisions(page).isEmpty()) << collisions(page).join('\n').toStdString();
        QList<QRectF> rows;
        for (const report::Item& it : items(doc, "QRBand4", 0))
            if (it.kind == report::ElementKind::Frame) rows << it.rect;
        // The CTN unit's long name wraps, so the third frame must be taller than a one-line row.
        ASSERT_EQ(rows.size(), 3) << "two rows and one remarks box";
        EXPECT_GT(rows[2].height(), mm(7.4) + 1) << "the row grows with the wrapped unit";
        for (const report::Item& it : items(doc, "QRBand4", 0))
            if (it.kind == report::ElementKind::Text) {
                // Each detail text must lie wholly inside one of the band's frames.
                EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                        [&](const QRectF& row) { return row.contains(it.rect); }))
                    << it.text.toStdString() << " outside its row";
            }
        // Texts are joined in item order and spaces are removed, so a value wrapped over several
        // texts, or broken at its spaces, still matches as one string.
        printed.remove(' ');
        for (const char* value :
             {"0574-87300100,87300101转8021", "0574-87300999,87300998", "浙江省宁波市海曙区",
              "宁波市海曙区中山西路188号华纺大厦十二楼1201室",
              "中国银行宁波市分行81001234567890123456", "HF26-101-NAVY-XXL-01", "1234567.125",
              "12345.678", "99999999.99", "12,345,678.5", "999,999,999.99", "打(十二件)",
              "箱(每箱十二打共一百四十四件)", "浙江省杭州市萧山区通用服装辅料有限责任公司",
              "PS101E26000001", "2026-03-05"})
            EXPECT_TRUE(printed.contains(QString::fromUtf8(value))) << value;
    }
}

// ---- PDFs of the demo's contracts ----

namespace {

// Waits up to 60 seconds. A tool that times out or cannot start gives an empty string, so the
// checks on its output fail instead of hanging.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ContractPdf : public test::ContractWritingOnEngines {
  protected:
    // Narrows the contract table to one order number, from it to itself, and stops the test unless
    // exactly one record is left.
    void show(const QString& orderno) {
        dm.tbA.setRange({orderno}, {orderno});
        dm.tbA.applyRange();
        ASSERT_EQ(dm.tbA.recordCount(), 1) << orderno.toStdString();
    }
    // The contract shown, prepared with the options' start values and written to a PDF.
    QString pdf(const QString& name) {
        // Prepared with default-constructed options and written under the fixture's temporary
        // directory, one file per name.
        TfmPrint form(&dm);
        form.prepare(PrintOptions{});
        const QString path = dir.filePath(name + ".pdf");
        EXPECT_TRUE(form.writePdf(path));
        return path;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_P(ContractPdf, EachFormEmbedsItsFontsAndGivesItsTextBack) {
    const struct {
        const char* orderno;
        const char* title;
        const char* party;
    } cases[] = {{"PS101E26000001", "出口产品购销合同", "需方合同号"},
                 {"PS101J26000003", "出口产品加工合同", "委托合同号"},
                 {"PS102D26000008", "代理出口协议书", "协议书号"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orderno);
        show(c.orderno);
        const QString file = pdf(c.orderno);
        // The first two lines of the tool's output are its column titles and rule, so only the
        // font rows are kept.
        const QStringList fonts = run("pdffonts", {file}).split('\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(fonts.isEmpty());
        for (const QString& f : fonts) {
            // name type encoding emb sub uni object ID: "emb" is the fourth from the end.
            const QStringList cols = f.simplified().split(' ');
            ASSERT_GE(cols.size(), 7);
            EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << f.toStdString();
        }
        // With the layout option, columns are padded with spaces, so all spaces are removed before
        // matching.
        const QString text = run("pdftotext", {"-layout", file, "-"}).remove(' ');
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.party)));
        EXPECT_TRUE(text.contains(c.orderno));
        EXPECT_TRUE(text.contains("合计(人民币大写)"));
        // The expected capital wording is worked out from the same stored total the report reads.
        // A null total leaves nothing to expect.
        const QString upper = dm.tbA.value("total_amount").isNull()
                                  ? QString()
                                  : fUpperAmount(dm.tbA.value("total_amount").toDouble());
        EXPECT_TRUE(text.contains(upper)) << upper.toStdString();
        EXPECT_TRUE(text.contains("页号:1/1")) << text.toStdString();
    }
    show("PS101E26000001");
    // The description of the first contract's goods row, read back without the layout option.
    EXPECT_TRUE(run("pdftotext", {pdf("goods"), "-"}).contains("男式棉长裤"));
}

TEST_P(ContractPdf, ContractSpillingOverThreePagesKeepsItsRowsOffTheFooter) {
    const QString orderno = "PS101E26000001";
    // Fifty extra rows, BULK-1 to BULK-50 with sequences 1001 to 1050, are added to the first
    // contract by copying its header's order number.
    for (int i = 1; i <= 50; ++i)
        exec(
            "insert into orderb (orderno, goodno, IsPrint_Goodno, sequence, chinese_description, "
            "quantity, unit, price, amount, IsPrint_quantity) select orderno, ?, 'Y', ?, "
            "'针织套头衫', 10, 'PCS', 2.5, 25, 'Y' from ordera where rtrim(orderno)=?",
            {QStringLiteral("BULK-%1").arg(i), 1000 + i, orderno});
    show("PS101E26000004");
    show(orderno);
    TfmPrint form(&dm);
    form.prepare(PrintOptions{});
    // The layout is run against a real PDF device, so page breaks come from real font metrics
    // rather than the grid measurer.
    QPdfWriter device(dir.filePath("probe.pdf"));
    const report::Document doc = form.QuickRep2().run(device);
    ASSERT_EQ(doc.pages.size(), 3);
    int rows = 0;
    for (int p = 0; p < 3; ++p) {
        // The smallest top of any footer item on the page.
        double footerTop = 1e9;
        for (const report::Item& it : items(doc, "QRBand7", p))
            footerTop = std::min(footerTop, it.rect.top());
        EXPECT_NEAR(footerTop, mm(297 - 10 - 50.2 + 1.7), 0.5) << "the footer boxes' top";
        for (const report::Item& it : items(doc, "QRBand4", p)) {
            // No detail item may reach below this line on any of the three pages. The 0.01 allows
            // for rounding.
            EXPECT_LE(it.rect.bottom(), mm(297 - 10 - 50.2) + 0.01) << it.text.toStdString();
            // Counting BULK good numbers across the pages checks that each added row is printed,
            // with none lost or printed twice at a break.
            if (it.text.startsWith("BULK-")) ++rows;
        }
    }
    EXPECT_EQ(rows, 50);
    const QString file = pdf("long");
    // The word boundary keeps a count such as 30 from matching.
    EXPECT_TRUE(run("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+3\\b")));
    const QString text = run("pdftotext", {"-layout", file, "-"}).remove(' ');
    // Each page's footer numbers itself against the total of three.
    for (const char* page : {"页号:1/3", "页号:2/3", "页号:3/3"}) EXPECT_TRUE(text.contains(page));
}

// The contract report's own reference: demo contracts of each form (one of them signed, with
// its signature picture) laid out on the fixed-width measurer and dumped item by item, band,
// place, size and text, the same from either engine.
// CORVANE_WRITE_REFERENCE=1 writes the reference anew from the SQLite run.
TEST_P(ContractPdf, LayoutOfDemoContractsMatchesTheReference) {
    QString got;
    for (const char* orderno :
         {"PS101E26000001", "PS101J26000003", "PS102D26000008", "PS101E25000012"}) {
        show(orderno);
        TfmPrint form(&dm);
        form.prepare(PrintOptions{});
        got += QStringLiteral("== %1\n").arg(orderno) +
               report::dump(form.QuickRep2().run(GridMeasurer()));
    }
    const QString file = QStringLiteral(CORVANE_TESTS_DIR "/reference/report_contract.txt");
    // Only the SQLite run rewrites the file, so a single engine writes the reference and the other
    // engine's run is compared against it.
    if (qEnvironmentVariableIsSet("CORVANE_WRITE_REFERENCE") && GetParam() == db::Engine::Sqlite) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(got.toUtf8());
    }
    QFile ref(file);
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly)) << qPrintable(ref.fileName());
    // Both texts are split the same way, so a trailing newline gives an empty last line on each
    // side.
    const QStringList want = QString::fromUtf8(ref.readAll()).split('\n');
    const QStringList lines = got.split('\n');
    // Line by line, so that a difference names its item.
    for (int i = 0; i < std::min(want.size(), lines.size()); ++i)
        ASSERT_EQ(lines[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    // Checked after the loop, this catches lines added or missing at the end, which the loop over
    // the shorter list cannot see.
    EXPECT_EQ(lines.size(), want.size());
}

// Each test of the fixture runs once per engine listed by bothEngines().
INSTANTIATE_TEST_SUITE_P(Engines, ContractPdf, test::bothEngines());
