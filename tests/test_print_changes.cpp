// The comparison report: its rows from a comparison, and its pages laid out on a fixed-width
// measurer for contracts amended on each engine (old values struck through beside the new,
// pages that carry 500 changed lines).
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "data/contract_history.h"
#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "print/changes_report.h"
#include "support/demo_db.h"

using namespace corvane;
using namespace corvane::print;
using contract_history::Comparison;
using report::ElementKind;
using report::Item;
using report::mm;
using Kind = ChangeRow::Kind;

namespace {

// Widths without a device: a Chinese character one em, anything else half an em.
class GridMeasurer : public report::Measurer {
  public:
    // Sums a width per character: from U+2E80 upward one em, otherwise half an em, where an em is
    // points × 120 / 72. At 9 points, "男A" measures 15 + 7.5 = 22.5.
    double textWidth(const report::FontSpec& f, const QString& text) const override {
        double w = 0;
        for (QChar c : text) w += (c.unicode() >= 0x2E80 ? 1.0 : 0.5) * f.points * 120 / 72;
        return w;
    }
    // A line is twice the point size tall, so a 9-point line measures 18.
    double lineHeight(const report::FontSpec& f) const override { return f.points * 2; }
};

// Builds a goods line of quantity 10 with amount 10 × price, and goodno "G" plus the sequence.
// goods(2, 2, 12) is G2 at 12 with amount 120. id and sequence are separate arguments, so an added
// line can carry id 9 and sequence 5.
QVariantMap goods(int id, int sequence, double price, const QString& comments = {}) {
    return {{"id", id},
            {"sequence", sequence},
            {"goodno", QString("G%1").arg(sequence)},
            {"chinese_description", "男式夹克"},
            {"quantity", 10},
            {"unit", "PCS"},
            {"price", price},
            {"amount", 10 * price},
            {"comments", comments}};
}

// Fills a Comparison for one fixed contract, with difference computed by contract_diff::compare.
// changeRows therefore works from a real difference of the two versions.
Comparison comparing(const contract_diff::Version& before, const contract_diff::Version& after) {
    Comparison c;
    c.orderno = "PS101E26000001";
    c.before = before;
    c.after = after;
    c.beforeInfo = {1, QDateTime(QDate(2026, 3, 5), QTime(9, 30)), "张伟"};
    c.difference = contract_diff::compare(before, after);
    return c;
}

TEST(ChangesRows, EachKindOfChangeGetsItsRow) {
    // Numbers are sorted, duplicates are dropped, and consecutive runs are joined.
    // {7,1,2,3,5,8,9,2} becomes 1-3, 5 and 7-9, and an empty list becomes an empty string.
    EXPECT_EQ(numberRuns({7, 1, 2, 3, 5, 8, 9, 2}), "1-3、5、7-9");
    EXPECT_EQ(numberRuns({}), "");

    contract_diff::Version before, after;
    before.header = {{"supplier", "F0001"}, {"total_amount", 300.0}};
    after.header = {{"supplier", "F0002"}, {"total_amount", 300.0}};
    for (int i = 1; i <= 4; ++i) before.lines << goods(i, i, 10);
    after.lines = before.lines;
    after.lines[1] = goods(2, 2, 12);       // price changed
    after.lines.removeAt(2);                // line 3 removed
    after.lines << goods(9, 5, 8, "分批");  // a line added
    const QList<ChangeRow> rows = changeRows(comparing(before, after));

    // Returns the first row with the subject. If none has it, a Section row naming the missing
    // subject is returned, so the failure message shows which subject was absent.
    const auto find = [&rows](const QString& subject) {
        for (const ChangeRow& r : rows)
            if (r.subject == subject) return r;
        return ChangeRow{Kind::Section, "missing " + subject, {}, {}};
    };
    const struct {
        const char* why;
        ChangeRow expected;
    } cases[] = {
        {"a changed header field, old and new", {Kind::Changed, "工厂", "F0001", "F0002"}},
        {"an unchanged header field, its value only", {Kind::Same, "总金额", {}, "300.00"}},
        {"a changed line, one row per field", {Kind::Changed, "第2行 G2 采购价", "10", "12"}},
        {"a removed line, what it held as the old value",
         {Kind::Removed,
          "第3行 G3",
          "中文品名 男式夹克；数量 10；单位 PCS；采购价 10；金额 100.00",
          {}}},
        {"an added line, what it holds as the new value",
         {Kind::Added,
          "第5行 G5",
          {},
          "中文品名 男式夹克；数量 10；单位 PCS；采购价 8；金额 80.00；备注 分批"}},
        {"the unchanged lines in one row, counted and numbered",
         {Kind::Unchanged, "2 行", {}, "第1、4行"}},
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.expected.subject), c.expected) << c.why;
    // The report starts with a section row. One row sums up the lines: 1 added, 1 removed, 1
    // changed, 2 unchanged.
    EXPECT_EQ(rows.first().kind, Kind::Section);
    EXPECT_TRUE(rows.contains(
        ChangeRow{Kind::Section, "明细：新增 1 行，删除 1 行，更改 1 行，未更改 2 行", {}, {}}));
}

// ---- laid out on contracts amended on each engine ----

class ChangesReportOnEngines : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    // The library connection is opened with libraryParams(true) on the parameter's engine.
    // Archiving, the edits and the comparison all go through it.
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<test::DemoDb>(GetParam());
        conn.params() << demo->libraryParams(true);
        conn.open();
    }
    // Archives the contract through the stored procedure. The tests change rows only after this
    // call, and the report shows exactly those changes.
    void archive(const QString& no) {
        conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                     {{"@update_numc", no}, {"@user_name", "张伟"}});
    }
    // When no comparison is found, EXPECT_TRUE records the failure and an empty Document is
    // returned. The caller's page-count assertion then stops the test.
    report::Document laidOut(const QString& no) {
        const auto c = contract_history::compareWithLatest(conn, no);
        EXPECT_TRUE(c);
        if (!c) return {};
        changes.setComparison(*c);
        return changes.run(measurer);
    }
    std::unique_ptr<test::DemoDb> demo;
    db::Connection conn{"dbOrd"};
    GridMeasurer measurer;
    ChangesReport changes;
};

INSTANTIATE_TEST_SUITE_P(Engines, ChangesReportOnEngines, test::bothEngines());

// A negative page collects the band's items from every page; otherwise only that page is searched.
QList<Item> named(const report::Document& doc, const QString& band, int page = -1) {
    QList<Item> out;
    for (int p = 0; p < doc.pages.size(); ++p)
        if (page < 0 || p == page)
            for (const Item& it : doc.pages[p].items)
                if (it.band == band) out << it;
    return out;
}

// The rule drawn through a text: level with its middle third, from its left edge.
bool struckThrough(const QList<Item>& items, const Item& text) {
    // The rule must have zero height, start within 0.01 of the text's left edge, have some width,
    // and lie strictly inside the text's middle third. For a text with top 100 and height 18, the
    // rule's top must fall between 106 and 112.
    for (const Item& it : items)
        if (it.kind == ElementKind::Rule && it.rect.height() == 0 &&
            std::abs(it.rect.left() - text.rect.left()) < 0.01 && it.rect.width() > 0 &&
            it.rect.top() > text.rect.top() + text.rect.height() / 3 &&
            it.rect.top() < text.rect.bottom() - text.rect.height() / 3)
            return true;
    return false;
}

TEST_P(ChangesReportOnEngines, TheOldPriceIsStruckThroughBesideTheNew) {
    // The first line by sequence gets its price raised by 1.25, and the header's sign site is
    // changed. That gives one changed line field and one changed header field.
    const QString no = "PS101E25000012";
    archive(no);
    const QVariant id = conn.selectValue(
        "select id from orderb where rtrim(orderno)=:no order by sequence", {{"no", no}});
    const double price =
        conn.selectValue("select price from orderb where id=:id", {{"id", id}}).toDouble();
    conn.run("update orderb set price=:p where id=:id", {{"p", price + 1.25}, {"id", id}});
    conn.run("update ordera set sign_site=:s where rtrim(orderno)=:no",
             {{"s", "宁波"}, {"no", no}});

    const report::Document doc = laidOut(no);
    ASSERT_EQ(doc.pages.size(), 1);
    const QList<Item> rows = named(doc, "changesRow");
    // The expected texts come from contract_diff::shown with the Number kind, so they follow
    // whatever format the report gives numbers.
    const QString oldPrice = contract_diff::shown(contract_diff::Column::Kind::Number, price);
    const QString newPrice =
        contract_diff::shown(contract_diff::Column::Kind::Number, price + 1.25);
    const Item* before = nullptr;
    const Item* after = nullptr;
    for (const Item& it : rows) {
        if (it.kind != ElementKind::Text) continue;
        // Only an old-price text left of mm(10 + 127) counts as the old value.
        if (it.text == oldPrice && it.rect.left() < mm(10 + 127)) before = &it;
        if (it.text == newPrice) after = &it;
    }
    ASSERT_NE(before, nullptr) << report::dump(doc).toStdString();
    ASSERT_NE(after, nullptr);
    // Old and new must sit on one line, within 0.01, with the old value ending before the new one
    // starts.
    EXPECT_NEAR(before->rect.top(), after->rect.top(), 0.01) << "old and new on one line";
    EXPECT_LT(before->rect.right(), after->rect.left() + 0.01) << "the old left of the new";
    EXPECT_TRUE(struckThrough(rows, *before)) << "the old price is struck through";
    EXPECT_FALSE(struckThrough(rows, *after)) << "the new one is not";

    // The header's changed site likewise; an unchanged field carries no rule.
    const QString dump = report::dump(doc);
    EXPECT_TRUE(dump.contains("宁波")) << dump.toStdString();
    for (const Item& it : rows)
        if (it.kind == ElementKind::Text && it.text == "宁波")
            EXPECT_FALSE(struckThrough(rows, it));
    const QStringList header = [&] {
        QStringList t;
        for (const Item& it : named(doc, "changesHeader")) t << it.text;
        return t;
    }();
    EXPECT_TRUE(header.contains("合同更改对比"));
    EXPECT_TRUE(header.contains("合同号：" + no));
}

// The contract's lines are replaced by 500 lines at 2.5 with amount 25, then archived. Afterwards
// every line is set to 3.75 with amount 37.5, so each line has two changed fields.
TEST_P(ChangesReportOnEngines, FiveHundredChangedLinesRunOverPagesInOrderOffTheFooter) {
    const QString no = "PS101E26000001";
    conn.run("delete from orderb where rtrim(orderno)=:no", {{"no", no}});
    for (int i = 1; i <= 500; ++i)
        conn.run(
            "insert into orderb(orderno,goodno,sequence,chinese_description,quantity,unit,price,"
            "amount) values(:no,:g,:s,'针织套头衫',10,'PCS',2.5,25)",
            {{"no", gbk::padFixed(no, 16)}, {"g", QString("BULK-%1").arg(i)}, {"s", i}});
    archive(no);
    conn.run("update orderb set price=3.75, amount=37.5 where rtrim(orderno)=:no", {{"no", no}});

    const report::Document doc = laidOut(no);
    ASSERT_GT(doc.pages.size(), 10) << "a thousand changed values cannot stand on few pages";
    // The footer's top is the 297 mm page height less 10 mm and 8 mm. Every row item on every page
    // must end above it.
    const double footerTop = mm(297 - 10 - 8);
    int lastLine = 0, struck = 0;
    bool inOrder = true;
    for (int p = 0; p < doc.pages.size(); ++p) {
        const QList<Item> rows = named(doc, "changesRow", p);
        for (const Item& it : rows) {
            EXPECT_LE(it.rect.bottom(), footerTop + 0.01) << "page " << p + 1;
            if (it.kind != ElementKind::Text) continue;
            // Only the old price 2.5 is counted, and only where a rule strikes it through.
            if (it.text == "2.5") struck += struckThrough(rows, it);
            // A subject such as "第12行 G12 采购价" has its number between 第 and 行. Each number must be
            // one more than the previous, so a line lost or repeated at a page break clears
            // inOrder.
            if (it.text.startsWith("第") && it.text.endsWith(" 采购价")) {
                const int n = it.text.mid(1, it.text.indexOf("行") - 1).toInt();
                inOrder = inOrder && n == lastLine + 1;
                lastLine = n;
            }
        }
        QStringList header;
        for (const Item& it : named(doc, "changesHeader", p)) header << it.text;
        EXPECT_TRUE(header.contains("合同更改对比")) << "page " << p + 1;
        QStringList footer;
        for (const Item& it : named(doc, "changesFooter", p)) footer << it.text;
        // Every page's footer must show its own page number and "/" followed by the page count.
        EXPECT_TRUE(footer.contains(QString::number(p + 1)));
        EXPECT_TRUE(footer.contains(QString("/%1").arg(doc.pages.size())));
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(lastLine, 500) << "every line's price, none lost at a page break";
    EXPECT_EQ(struck, 500) << "every old price struck through";
    // The summary row is checked on the report's rows, not on the laid-out pages.
    EXPECT_TRUE(changes.rows().contains(
        ChangeRow{Kind::Section, "明细：新增 0 行，删除 0 行，更改 500 行，未更改 0 行", {}, {}}));
}

}  // namespace
