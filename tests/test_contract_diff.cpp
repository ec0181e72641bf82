// What changed between the version a signer signed last and the version shown now: compared
// as the library keeps values, read the same from both engines, summed up for the signer.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>

#include "data/contract_diff.h"
#include "data/contract_versions.h"
#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/money/money.h"
#include "support/demo_db.h"

using namespace corvane;
using namespace corvane::contract_diff;
using test::DemoDb;

namespace {

// The unit is padded and amount is quantity × price, mirroring a stored line. The description
// defaults to a non-empty text unless one is given.
QVariantMap line(int id, int sequence, const QString& goodno, double quantity, double price,
                 const QVariant& description = QStringLiteral("男式夹克")) {
    return {{"id", id},
            {"sequence", sequence},
            {"goodno", goodno},
            {"chinese_description", description},
            {"quantity", quantity},
            {"unit", QStringLiteral("PCS  ")},
            {"price", price},
            {"amount", quantity * price}};
}

// Both sides of each comparison start from this. numc is padded, comments is NULL, and the second
// line has an empty description, so blank and null handling is exercised.
Version base() {
    Version v;
    v.header = {{"supplier", "F0001"},
                {"numc", "26HF-E0001      "},
                {"signdate", QDate(2026, 3, 5)},
                {"total_amount", 1500.0},
                {"comments", QVariant()}};
    v.lines = {line(1, 1, "A100", 100, 10), line(2, 2, "B200", 50, 10, QStringLiteral(""))};
    return v;
}

// One line of a difference as "kind sequence goodno: column before>after, ...".
QStringList described(const Difference& d) {
    // Header changes come first, then line changes, each in the order the Difference holds them.
    QStringList out;
    for (const FieldChange& f : d.header)
        out << "header " + f.column + " " + f.before + ">" + f.after;
    for (const LineChange& l : d.lines) {
        QStringList fields;
        for (const FieldChange& f : l.fields) fields << f.column + " " + f.before + ">" + f.after;
        const char* kind = l.kind == LineChange::Kind::Added     ? "added"
                           : l.kind == LineChange::Kind::Removed ? "removed"
                                                                 : "changed";
        out << QString("%1 %2 %3: %4").arg(kind).arg(l.sequence).arg(l.goodno, fields.join(", "));
    }
    return out;
}

// Each case changes a fresh copy of base and compares base against it. An empty expected list
// means the two count as equal.
TEST(ContractDifference, ComparesAsTheLibraryKeepsValues) {
    const struct {
        const char* why;
        std::function<void(Version&)> change;
        QStringList expected;
    } cases[] = {
        {"the same version", [](Version&) {}, {}},
        {"trailing blanks of fixed-width text and a null description against a blank one",
         [](Version& v) {
             // Padding removed or added, a NULL description against an empty one, and "PCS"
             // against "PCS  " must all compare equal.
             v.header["numc"] = "26HF-E0001";
             v.lines[0]["goodno"] = "A100                ";
             v.lines[1]["chinese_description"] = QVariant();
             v.lines[1]["unit"] = "PCS";
         },
         {}},
        {"money kept at four decimals: a difference below them is none",
         [](Version& v) { v.header["total_amount"] = 1500.00004; },
         {}},
        {"a date compared by its day, read as text or as a date",
         [](Version& v) { v.header["signdate"] = "2026-03-05T16:30:00.000"; },
         {}},
        {"a header field changed",
         [](Version& v) { v.header["supplier"] = "F0002"; },
         {"header supplier F0001>F0002"}},
        {"a note written where there was none",
         [](Version& v) { v.header["comments"] = "分批交货"; },
         {"header comments >分批交货"}},
        {"the smallest money difference kept",
         [](Version& v) { v.header["total_amount"] = 1500.0001; },
         {"header total_amount 1,500.00>1,500.00"}},
        {"a price changed, with its amount",
         [](Version& v) { v.lines[0] = line(1, 1, "A100", 100, 12.5); },
         {"changed 1 A100: price 10>12.5, amount 1,000.00>1,250.00"}},
        {"a line added",
         [](Version& v) { v.lines << line(3, 3, "C300", 20, 8); },
         {"added 3 C300: chinese_description >男式夹克, quantity >20, unit >PCS, price >8, "
          "amount >160.00"}},
        {"a line removed",
         [](Version& v) { v.lines.removeLast(); },
         {"removed 2 B200: quantity 50>, unit PCS>, price 10>, amount 500.00>"}},
        {"lines renumbered: the same lines by their id, their numbers changed",
         [](Version& v) {
             // Lines are matched by id, so swapping positions and sequences yields only sequence
             // changes. The output follows the new sequence, so B200, now 1, comes first.
             v.lines[0]["sequence"] = 2;
             v.lines[1]["sequence"] = 1;
             std::swap(v.lines[0], v.lines[1]);
         },
         {"changed 1 B200: sequence 2>1", "changed 2 A100: sequence 1>2"}},
    };
    for (const auto& c : cases) {
        Version after = base();
        c.change(after);
        const QStringList got = described(compare(base(), after));
        EXPECT_EQ(got, c.expected) << c.why << "\n" << got.join('\n').toStdString();
    }
}

// Price 10 → 12 on 100 pieces moves the amount from 1,000.00 to 1,200.00. The summary line is
// indented two spaces under the archive, total and counts lines.
TEST(ContractDifference, SummaryPutsTheTotalsAndCountsFirst) {
    Version after = base();
    after.lines[0] = line(1, 1, "A100", 100, 12);
    after.lines << line(3, 3, "C300", 20, 8);
    after.header["total_amount"] = 1860.0;
    const QStringList s =
        summary(after, base(), {2, QDateTime(QDate(2026, 3, 5), QTime(9, 30)), "张伟"});
    // The size is guarded before s[0] to s[2] are indexed.
    ASSERT_GE(s.size(), 4);
    EXPECT_EQ(s[0], "与第2次存档（2026.03.05 09:30，张伟）相比：");
    EXPECT_EQ(s[1], "总金额：1,500.00 → 1,860.00");
    EXPECT_EQ(s[2], "表头更改 1 项；明细新增 1 行，删除 0 行，更改 1 行。");
    EXPECT_TRUE(s.contains("  更改 第1行 货号 A100：采购价 10 → 12；金额 1,000.00 → 1,200.00"))
        << s.join('\n').toStdString();

    // Identical versions end with the no-change line.
    EXPECT_EQ(summary(base(), base(), {1, {}, "张伟"}).last(), "内容没有变化。");

    // With no archived version, a first-signature line is followed by the supplier, the unpadded
    // numc, the total and the line count.
    const QStringList first = summary(base(), std::nullopt);
    EXPECT_EQ(first, QStringList({"首次签字，没有已签字的版本可比较。", "工厂：F0001",
                                  "外销合同号：26HF-E0001", "总金额：1,500.00", "明细：共 2 行"}));
}

// All 500 lines differ in price. Every one is counted, and the changes run from sequence 1 to 500.
TEST(ContractDifference, FiveHundredChangedLinesStayInOrder) {
    Version before, after;
    for (int i = 1; i <= 500; ++i) {
        before.lines << line(i, i, QString("G%1").arg(i), 10, 1);
        after.lines << line(i, i, QString("G%1").arg(i), 10, 2);
    }
    const Difference d = compare(before, after);
    ASSERT_EQ(d.changed, 500);
    EXPECT_EQ(d.lines.first().sequence, 1);
    EXPECT_EQ(d.lines.last().sequence, 500);
}

// A version read from the library keeps each value as the engine handed it (numbers as text
// from a server, texts with their padding); the window's version holds values. The two
// compare as what they mean.
TEST(ContractDifference, StoredFormsCompareAsTheirValues) {
    // put finds a column's slot by name and stores raw engine text, parsing number columns and
    // keeping text columns with their padding. All texts go into one buffer, which shareText
    // attaches after each batch.
    QByteArray texts;
    LineFields stored;
    const auto put = [&](const char* name, const char* text, bool number) {
        const int at = LineFields::place(QString::fromLatin1(name));
        if (number)
            stored.setNumber(at, text, int(qstrlen(text)), texts);
        else
            stored.setText(at, text, int(qstrlen(text)), texts);
    };
    put("id", "1", true);
    put("sequence", "1", true);
    put("goodno", "A100            ", false);
    put("chinese_description", "男式夹克", false);
    put("quantity", "100.0000", true);
    put("unit", "PCS  ", false);
    put("price", "10", true);
    // "100.0000" and "1000.00004" equal base's 100 and 1000 at four decimals. The empty comments,
    // absent from base's line, counts as no change.
    put("amount", "1000.00004", true);
    put("comments", "", false);
    stored.shareText(texts);
    Version read = base();
    read.lines[0] = stored;
    EXPECT_EQ(described(compare(read, base())), QStringList()) << "the same line, read or shown";

    // A number column holding what is no number compares and shows as an empty one.
    put("price", "n/a", true);
    stored.shareText(texts);
    read.lines[0] = stored;
    EXPECT_EQ(described(compare(read, base())), QStringList({"changed 1 A100: price >10"}));
}

// Numbers as a server writes them are read in one pass; each must come out as the full
// parse of the text gives it, kind (whole or not) and value to the last bit.
TEST(ContractDifference, NumberTextsReadAsTheFullParseReadsThem) {
    // Expectations are computed, not listed. A full integer parse must yield LongLong, otherwise a
    // full double parse must yield a bit-identical Double, and otherwise the text is kept as a
    // string. For example, "+4" fails both because from_chars rejects a leading plus, and "1e5"
    // fails the integer parse at 'e' but parses as a double.
    const char* cases[] = {
        "0",
        "-0",
        "7",
        "-12",
        "100.0000",
        "-0.0000",
        "1000.00004",
        "0.1",
        "0.3",
        "123.4500",
        "5.",
        ".5",
        "999999999999999.9999",  // near the mantissa's end
        "123456789012345678",
        "1234567890123456789",  // a whole past 18 digits
        "9007199254740993.5",
        "0.12345678901234567890123",  // past the mantissa: long way
        "1e5",
        "-2.5E-3",
        "+4",
        "1-2",
        "1..2",
        "-",
        ".",
        "",
        "abc",  // not plain
    };
    for (const char* text : cases) {
        QByteArray texts;
        LineFields read;
        // Slot 1 is used directly, so no column name is needed.
        read.setNumber(1, text, int(qstrlen(text)), texts);
        read.shareText(texts);
        const QVariant got = read.at(1);
        const char* end = text + qstrlen(text);
        qint64 whole = 0;
        double real = 0;
        // Trying the integer parse first makes "7" a LongLong rather than a Double.
        if (auto w = std::from_chars(text, end, whole); w.ec == std::errc() && w.ptr == end) {
            ASSERT_EQ(got.typeId(), QMetaType::LongLong) << text;
            EXPECT_EQ(got.toLongLong(), whole) << text;
        } else if (auto r = std::from_chars(text, end, real); r.ec == std::errc() && r.ptr == end) {
            ASSERT_EQ(got.typeId(), QMetaType::Double) << text;
            const double d = got.toDouble();
            // Comparing bits distinguishes -0.0 from 0.0, which EXPECT_EQ on doubles would not.
            EXPECT_EQ(std::memcmp(&d, &real, sizeof real), 0) << text << " " << d;
        } else {
            EXPECT_EQ(got, QVariant(QString::fromLatin1(text))) << text;
        }
    }
}

// Two prices as a server writes them are the same exactly when their stored forms (the
// full parse, rounded to ten-thousandths) are.
TEST(ContractDifference, PriceTextsCompareAtTheirStoredForm) {
    // For each pair, whether it counts as a change is derived from money::stored of both full
    // parses, not written out by hand.
    const std::pair<const char*, const char*> pairs[] = {
        {"100.0000", "100"},
        {"100.0000", "100.00000000"},
        {"1.23", "1.2300"},
        {"-0.0000", "0"},
        {"0.00004", "0"},
        {"0.00005", "0.0001"},
        {"100.00005", "100.0001"},
        {"12.3456", "12.3457"},
        {"-12.5", "12.5"},
        {"5.", "5"},
        {".5", "0.5000"},
        {"1e2", "100.0000"},
        {"99999999999.9999", "99999999999.99990"},
        {"123456789012.3456", "123456789012.3457"},
    };
    // The full parse of "1e2" gives 100, which money::stored then rounds to the kept form.
    const auto stored = [](const char* text) {
        double v = 0;
        std::from_chars(text, text + qstrlen(text), v);
        return money::stored(v);
    };
    for (const auto& [a, b] : pairs) {
        // A one-line version with only id, sequence, goodno and price, so price is the only field
        // that can differ.
        const auto version = [&](const char* price) {
            QByteArray texts;
            LineFields f;
            f.setNumber(LineFields::place(u"id"), "1", 1, texts);
            f.setNumber(LineFields::place(u"sequence"), "1", 1, texts);
            f.setText(LineFields::place(u"goodno"), "A100", 4, texts);
            f.setNumber(LineFields::place(u"price"), price, int(qstrlen(price)), texts);
            f.shareText(texts);
            Version v;
            v.lines << f;
            return v;
        };
        const bool same = stored(a) == stored(b);
        EXPECT_EQ(compare(version(a), version(b)).changed, same ? 0 : 1) << a << " / " << b;
    }
}

// Runs once per engine and statement path. Depending on the path, the reader receives either typed
// stored values or text.
class ContractVersions : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        conn.params() << demo->libraryParams(true);
        conn.open();
        // The reader takes the engine's stored values; the generic path (SQL Server's) hands
        // text.
        test::useStatementPath(conn, GetParam());
    }
    std::unique_ptr<DemoDb> demo;
    db::Connection conn{"dbOrd"};
};

INSTANTIATE_TEST_SUITE_P(Engines, ContractVersions, test::enginesAndStatementPaths());

TEST_P(ContractVersions, AnAmendedContractAgainstItsSignedCopy) {
    const QString no = "PS101E25000010";
    // No archive exists until the procedure below archives the signed contract under the given
    // user name.
    EXPECT_TRUE(readArchives(conn, no).isEmpty());
    conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                 {{"@update_numc", no}, {"@user_name", "张伟"}});
    const Version signedCopy = readCurrent(conn, no);
    ASSERT_FALSE(signedCopy.lines.isEmpty());
    // The salesman changes the first line's price and adds a line.
    const LineFields first = signedCopy.lines.first();
    // The changes go through SQL, not the module. The insert pads orderno to 16 to match the
    // stored fixed width, and sequence 99 puts the new line last.
    conn.run("update orderb set price=price+1, amount=quantity*(price+1) where id=:id",
             {{"id", first.value("id")}});
    conn.run(
        "insert into orderb(orderno,goodno,sequence,chinese_description,quantity,unit,price,"
        "amount) values(:no,'NEW-01',99,'新增货号',10,'PCS',5,50)",
        {{"no", gbk::padFixed(no, 16)}});

    // The single archive is number 1, records who archived it, and keeps the manager's signature
    // as its first signer.
    const QVector<ArchiveEntry> archives = readArchives(conn, no);
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(archives[0].info.archiveNo, 1);
    EXPECT_EQ(archives[0].info.archivedBy, "张伟");
    EXPECT_EQ(archives[0].signers.value(0), "M001") << "the archive keeps the signature it had";
    const Version archived = readArchived(conn, no, 1);
    // The archived copy compares equal to the copy read before any change, stored padding
    // included.
    EXPECT_EQ(compare(archived, signedCopy).lines.size(), 0)
        << "the archive is the signed copy, padding and all";

    // The changed line sorts before the added one, whose sequence is 99. price is its first field
    // change, although the amount changed too.
    const Difference d = compare(archived, readCurrent(conn, no));
    EXPECT_TRUE(d.header.isEmpty());
    ASSERT_EQ(d.lines.size(), 2) << described(d).join('\n').toStdString();
    EXPECT_EQ(d.lines[0].kind, LineChange::Kind::Changed);
    EXPECT_EQ(d.lines[0].goodno, gbk::rtrim(first.value("goodno").toString()));
    ASSERT_GE(d.lines[0].fields.size(), 1);
    EXPECT_EQ(d.lines[0].fields[0].column, "price");
    EXPECT_EQ(d.lines[1].kind, LineChange::Kind::Added);
    EXPECT_EQ(d.lines[1].goodno, "NEW-01");
}

}  // namespace
