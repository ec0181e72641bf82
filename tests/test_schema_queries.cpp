// The fixed queries of each engine's catalog on the demo company: rows, list texts (with
// the blanks of padded columns, as SQL Server gives them) and order, the same on SQLite
// and PostgreSQL.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>
#include <algorithm>

#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "sql/sqlite/procedures.h"
#include "support/demo_db.h"

using corvane::db::Engine;
using corvane::db::mssqlCatalog;
using corvane::db::postgresCatalog;
using corvane::db::sqliteCatalog;
using corvane::gbk::padFixed;
using corvane::test::DemoDb;

namespace {

QList<QVariantMap> rows(QSqlDatabase db, const QString& text, const QVariantMap& binds = {}) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(text)) << q.lastError().text().toStdString() << "\n"
                                 << text.toStdString();
    for (auto it = binds.begin(); it != binds.end(); ++it) q.bindValue(it.key(), it.value());
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << text.toStdString();
    QList<QVariantMap> out;
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) row.insert(r.fieldName(i), q.value(i));
        out << row;
    }
    return out;
}

// Field names are found without regard to case, as the client layer finds them.
QVariant field(const QVariantMap& row, const QString& name) {
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    ADD_FAILURE() << "no field " << name.toStdString();
    return {};
}

// One column of the rows, without trailing blanks.
QStringList column(const QList<QVariantMap>& rs, const QString& name) {
    QStringList out;
    for (const QVariantMap& r : rs) out << corvane::gbk::rtrim(field(r, name).toString());
    return out;
}

class SchemaQueries : public ::testing::TestWithParam<corvane::test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        pub = demo->open("pubdict");
        mis = demo->open("miskernel");
        ord = demo->open("ctr_current");
    }
    QString sql(const QString& name) const {
        return (GetParam() == Engine::Postgres ? postgresCatalog() : sqliteCatalog()).text(name);
    }
    QString keySql(const QString& where) const {
        return sql("qrKey.select") + sql("qrKey.from") + sql(where) + "\r\n" + sql("qrKey.order");
    }
    void exec(QSqlDatabase db, const QString& text, const QVariantList& values = {}) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(text)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    std::unique_ptr<DemoDb> demo;
    QSqlDatabase pub, mis, ord;
};

INSTANTIATE_TEST_SUITE_P(Engines, SchemaQueries, corvane::test::bothEngines());

TEST_P(SchemaQueries, UnitAndTradeMethodListsKeepTheBlanksOfPaddedColumns) {
    const auto units = rows(pub, sql("qrUnit"));
    ASSERT_EQ(units.size(), 5);
    EXPECT_EQ(units[0].keys(), (QStringList{"code", "list", "name", "namee", "nameesingle"}));
    EXPECT_EQ(units[0].value("list").toString(), padFixed("PCS", 5) + " " + padFixed("件", 20));
    EXPECT_EQ(units[0].value("list").toString().size(), 5 + 1 + 19);  // 件 counts two bytes

    const auto methods = rows(pub, sql("qrtrade_method"));
    EXPECT_EQ(column(methods, "code"), (QStringList{"A", "B", "G", "H"}));
    EXPECT_EQ(methods[1].value("list").toString(), padFixed("B", 10) + padFixed("来料加工", 40));
    EXPECT_EQ(sql("qrTrade_method_new"), sql("qrtrade_method"));
}

TEST_P(SchemaQueries, HscodeListWritesTheRateAndReadsANullRateAsZero) {
    // Rates beyond the demo's: six significant digits, as T-SQL writes a float.
    exec(pub, "insert into hscode(code,name,drawback_rate) values(?,?,?)",
         {padFixed("6202930000", 16), "化纤制女式防寒外衣", 12.345678});
    exec(pub, "insert into hscode(code,name,drawback_rate) values(?,?,?)",
         {padFixed("6202400000", 16), "女式大衣", 0.5});
    QHash<QString, QVariantMap> byCode;
    for (const QVariantMap& r : rows(pub, sql("qrHscode")))
        byCode.insert(corvane::gbk::rtrim(field(r, "code").toString()), r);
    ASSERT_EQ(byCode.size(), 7);
    const struct {
        const char* code;
        const char* list;
        double rate;
    } cases[] = {
        {"6203423000", "6203423000  13 棉制男式长裤", 13},
        {"6201930000", "6201930000  13.5 化纤制男式防寒外衣", 13.5},
        {"6110200090", "6110200090  0 棉制针织套头衫", 0},
        {"6202930000", "6202930000  12.3457 化纤制女式防寒外衣", 12.345678},
        {"6202400000", "6202400000  0.5 女式大衣", 0.5},
    };
    for (const auto& c : cases) {
        const QVariantMap r = byCode.value(c.code);
        EXPECT_EQ(field(r, "list").toString(), QString::fromUtf8(c.list)) << c.code;
        EXPECT_FALSE(field(r, "drawback_rate").isNull()) << c.code;
        EXPECT_DOUBLE_EQ(field(r, "drawback_rate").toDouble(), c.rate) << c.code;
    }
}

TEST_P(SchemaQueries, NotesOfThisModuleAndSharedOnesButNoOtherModules) {
    // 01, 02 site "order"; 03 blank; 04 null; 05 belongs to the export module.
    EXPECT_EQ(column(rows(pub, sql("qrNotes")), "code"), (QStringList{"01", "02", "03", "04"}));
}

TEST_P(SchemaQueries, FactoriesOfADepartmentPatternPlusThoseWithoutDepartment) {
    // F0004 has a blank department, F0005 none at all: both are open to everyone.
    const struct {
        const char* pattern;
        QStringList codes;
    } cases[] = {
        {"%", {"F0001", "F0002", "F0003", "F0004", "F0005", "F0006"}},
        {"01%", {"F0001", "F0002", "F0004", "F0005"}},
        {"02%", {"F0003", "F0004", "F0005", "F0006"}},
        {"", {"F0004", "F0005"}},
    };
    for (const auto& c : cases) {
        const auto rs = rows(pub, sql("qrFactory"), {{":departcode", QString(c.pattern)}});
        EXPECT_EQ(column(rs, "code"), c.codes) << c.pattern;
    }
    const auto all = rows(pub, sql("qrFactory"), {{":departcode", "%"}});
    EXPECT_EQ(field(all[0], "list").toString(), "F0001" + padFixed("宁波华美服饰有限公司", 40));
    // Other parts cut the code back out of the first five characters.
    EXPECT_EQ(field(all[0], "list").toString().left(5), "F0001");
}

TEST_P(SchemaQueries, CompanyAndSignaturePicture) {
    const auto corp = rows(pub, sql("qrcorp"));
    ASSERT_EQ(corp.size(), 1);
    EXPECT_EQ(field(corp[0], "list").toString(), "1 " + padFixed("宁波华纺进出口有限公司", 60));
    EXPECT_EQ(corvane::gbk::rtrim(field(corp[0], "name_simple").toString()), "华纺进出口");

    for (const char* code : {"M001", "M001  "}) {
        const auto pic = rows(pub, sql("qrSign_picture"), {{":para1", code}});
        ASSERT_EQ(pic.size(), 1);
        EXPECT_FALSE(QImage::fromData(field(pic[0], "sign_picture").toByteArray()).isNull());
    }
    EXPECT_TRUE(rows(pub, sql("qrSign_picture"), {{":para1", "S101"}}).isEmpty());
}

TEST_P(SchemaQueries, SalesmenIncludeLowerCaseClassAndDepartmentsOnlyBusinessOnes) {
    const auto salers = rows(mis, sql("qrSalers"));
    EXPECT_EQ(column(salers, "UserId"), (QStringList{"S101", "S102", "S201"}));
    EXPECT_EQ(field(salers[1], "list").toString(), "S102 " + padFixed("李娜", 10));

    const auto depts = rows(mis, sql("qrDepts"));
    EXPECT_EQ(column(depts, "DeptId"), (QStringList{"01", "02"}));
    EXPECT_EQ(field(depts[0], "list").toString(), "01 " + padFixed("业务一部", 20));

    const auto dept = rows(mis, sql("salerDept"), {{":saler4", "S201"}});
    ASSERT_EQ(dept.size(), 1);
    EXPECT_EQ(field(dept[0], "dept").toString(), "02");
    EXPECT_EQ(rows(mis, sql("qrUsers")).size(), 9);
}

TEST_P(SchemaQueries, ExportContractHeaderAndLines) {
    const auto master = rows(ord, sql("QrS_Master"), {{":numc", "26HF-J0002"}});
    ASSERT_EQ(master.size(), 1);
    EXPECT_EQ(corvane::gbk::rtrim(field(master[0], "trade_method").toString()), "G");
    EXPECT_EQ(field(master[0], "saler").toString(), "S101");

    const auto lines = rows(ord, sql("QrS_Detail"), {{":numc", "26HF-E0001"}});
    EXPECT_EQ(column(lines, "goodno"), (QStringList{"HF26-101", "HF26-102", "HF26-103"}));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(field(lines[2], "chinese_description").isNull());  // still offered
    EXPECT_TRUE(lines[0].contains("comments"));
    EXPECT_EQ(field(lines[0], "isprint_goodno").toString(), "Y");
}

TEST_P(SchemaQueries, ServerClockAndReservationRelease) {
    const auto now = rows(ord, sql("serverNow"));
    ASSERT_EQ(now.size(), 1);
    const QVariant v = field(now[0], "current_date");
    const QDateTime clock = v.typeId() == QMetaType::QDateTime
                                ? v.toDateTime()
                                : QDateTime::fromString(v.toString(), "yyyy-MM-dd HH:mm:ss.zzz");
    ASSERT_TRUE(clock.isValid()) << v.toString().toStdString();
    // The workstation's wall time, not the server's UTC or another zone.
    EXPECT_LT(qAbs(clock.secsTo(QDateTime::currentDateTime())), 600)
        << clock.toString(Qt::ISODate).toStdString();

    exec(ord, "insert into orderno_inuse_table(orderno) values(?)",
         {padFixed("PS101E26000099", 16)});
    rows(ord, sql("releaseOrderno"), {{":orderno", "PS101E26000099"}});
    EXPECT_TRUE(rows(ord, "select * from orderno_inuse_table").isEmpty());
}

// ---- key list ----------------------------------------------------------------------------

TEST_P(SchemaQueries, KeyListSortsByPeriodThenSalesmanGroupThenSerialDescending) {
    // One-character period groups ("3" to "9") count as "03" to "09": below "10" to "26"
    // and above "02", which a plain text sort would not give. The letter groups of 2030 on
    // ("A0", "B1") are two characters and come above "26".
    for (const char* no : {"PS101E3000001", "PS201E02000009", "PS102E9000001", "PS101EA0000002",
                           "PS201EA0000001", "PS102EB1000001"})
        exec(ord, "insert into ordera(orderno,numc) values(?,?)",
             {padFixed(no, 16), padFixed("09HF-E0004", 16)});
    EXPECT_EQ(column(rows(ord, keySql("qrKey.whereC")), "orderno"),
              (QStringList{"PS102EB1000001", "PS201EA0000001", "PS101EA0000002", "PS201E26000007",
                           "PS102D26000008", "PS101E26000004", "PS101J26000003", "PS101E26000002",
                           "PS101E26000001", "PS201J25000013", "PS101E25000012", "PS101E25000011",
                           "PS101E25000010", "PS201E10000002", "PS102E9000001", "PS101E9000006",
                           "PS101E9000005", "PS101E3000001", "PS201E02000009"}));
}

TEST_P(SchemaQueries, KeyListScopeClauses) {
    EXPECT_EQ(column(rows(ord, keySql("qrKey.whereD"), {{":depart2", "02"}}), "orderno"),
              (QStringList{"PS201E26000007", "PS201J25000013", "PS201E10000002"}));
    // The salesman's own contracts only, not those of his colleague S102 (same department);
    // PS101E9000006 belongs to S101 although S102 wrote it.
    const auto mine = rows(ord, keySql("qrKey.whereS"), {{":scope_code", "S101"}});
    EXPECT_EQ(mine.size(), 9);
    EXPECT_FALSE(column(mine, "orderno").contains("PS102D26000008"));

    // The export contract list takes the same clause.
    const QString source = sql("QrSourceNo.select") + sql("qrKey.whereD") + sql("QrSourceNo.order");
    EXPECT_EQ(column(rows(ord, source, {{":depart2", "01"}}), "numc"),
              (QStringList{"26HF-D0005", "26HF-J0015", "26HF-J0002", "26HF-E0014", "26HF-E0001",
                           "25HF-E0003", "09HF-E0004"}));
}

TEST_P(SchemaQueries, KeyListIsReadFromItsIndexAlreadyInOrder) {
    // Each scope's list is read from an index that holds its order and every column it
    // shows, with no sort of all contracts at each start. The demo is small enough that a
    // server would rather scan the table; told not to, it still needs no sort only when an
    // index gives the order.
    const bool pg = GetParam() == Engine::Postgres;
    QSqlQuery q(ord);
    if (pg) {
        ASSERT_TRUE(q.exec("vacuum analyze ordera")) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("set enable_seqscan = off"));
    }
    const struct {
        const char* where;
        const char* bind;
        const char* value;
        const char* index;
    } cases[] = {
        {"qrKey.whereC", nullptr, nullptr, "ordera_key_list"},
        {"qrKey.whereD", ":depart2", "'02'", "ordera_key_list_depart"},
        {"qrKey.whereS", ":scope_code", "'S101'", "ordera_key_list_saler"},
    };
    for (const auto& c : cases) {
        // The server explains only a statement it is given whole; the values are the test's.
        QString text = keySql(c.where);
        if (c.bind) text.replace(c.bind, c.value);
        ASSERT_TRUE(q.exec((pg ? "explain " : "explain query plan ") + text))
            << q.lastError().text().toStdString();
        QString plan;
        while (q.next()) plan += q.value(pg ? 0 : 3).toString() + "\n";
        SCOPED_TRACE(plan.toStdString());
        const QRegularExpression through(QString(R"(\b%1\b(?!_))").arg(c.index));
        EXPECT_TRUE(plan.contains(through)) << c.where << " reads through " << c.index;
        EXPECT_FALSE(plan.contains(pg ? "Sort" : "TEMP B-TREE")) << c.where << " sorts";
        EXPECT_TRUE(plan.contains(pg ? "Index Only Scan" : "COVERING INDEX")) << c.where;
    }
    if (pg) {
        ASSERT_TRUE(q.exec("reset enable_seqscan"));
    }
}

// The key list's statements for reading it a page at a time, as the data module assembles
// them (data/key_list.cpp).
struct KeyPageSql {
    QString count, head, tail, after, before, rank, prefix;
};

TEST_P(SchemaQueries, KeyListPagesGiveTheWholeListFromEitherEndAndEachRowsPlace) {
    // Pages of two rows, each read by a seek from the last row read, forward from the first
    // page and backward from the last, are the list one statement gives; the count, each
    // row's rank, the offset pages and the prefix search agree with it.
    const struct {
        const char* where;
        QVariantMap binds;
    } scopes[] = {
        {"qrKey.whereC", {}},
        {"qrKey.whereD", {{":depart2", "01"}}},
        {"qrKey.whereS", {{":scope_code", "S101"}}},
    };
    for (const auto& scope : scopes) {
        SCOPED_TRACE(scope.where);
        const QString select = sql("qrKey.select") + sql("qrKey.from") + sql(scope.where);
        const QString order = "\r\n" + sql("qrKey.order") + sql("qrKey.tie");
        const QString reverse = "\r\n" + sql("qrKey.reverse");
        const QString count = sql("qrKey.count") + sql("qrKey.from");
        const KeyPageSql q{count + sql(scope.where),
                           select + order + sql("qrKey.page"),
                           select + reverse + sql("qrKey.page"),
                           select + sql("qrKey.after") + order + sql("qrKey.page"),
                           select + sql("qrKey.before") + reverse + sql("qrKey.page"),
                           count + sql(scope.where) + sql("qrKey.before"),
                           select + sql("qrKey.prefix") + order + sql("qrKey.page")};
        auto with = [&](QVariantMap more) {
            for (auto it = scope.binds.begin(); it != scope.binds.end(); ++it)
                more.insert(it.key(), it.value());
            return more;
        };
        const QList<QVariantMap> whole = rows(ord, keySql(scope.where), scope.binds);
        ASSERT_GE(whole.size(), 3);
        const QStringList entries = column(whole, "orderno_list");

        QList<QVariantMap> forward = rows(ord, q.head, with({{":page_rows", 2}, {":skip", 0}}));
        for (QList<QVariantMap> page = forward; !page.isEmpty();) {
            page = rows(
                ord, q.after,
                with(
                    {{":anchor", field(page.last(), "orderno")}, {":page_rows", 2}, {":skip", 0}}));
            forward += page;
        }
        EXPECT_EQ(column(forward, "orderno_list"), entries);

        QList<QVariantMap> backward = rows(ord, q.tail, with({{":page_rows", 2}, {":skip", 0}}));
        for (QList<QVariantMap> page = backward; !page.isEmpty();) {
            page = rows(
                ord, q.before,
                with(
                    {{":anchor", field(page.last(), "orderno")}, {":page_rows", 2}, {":skip", 0}}));
            backward += page;
        }
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(column(backward, "orderno_list"), entries);

        EXPECT_EQ(rows(ord, q.count, scope.binds).value(0).first().toInt(), whole.size());
        for (int i = 0; i < whole.size(); ++i)
            EXPECT_EQ(rows(ord, q.rank, with({{":anchor", field(whole[i], "orderno")}}))
                          .value(0)
                          .first()
                          .toInt(),
                      i);
        EXPECT_EQ(
            column(rows(ord, q.head, with({{":page_rows", 1}, {":skip", 2}})), "orderno_list"),
            QStringList{entries[2]});
        EXPECT_EQ(
            column(rows(ord, q.tail, with({{":page_rows", 1}, {":skip", 1}})), "orderno_list"),
            QStringList{entries[whole.size() - 2]});

        // The first number in list order that begins with the text, by the number's index.
        for (const QString& prefix : {QString("PS201"), QString("PS101E2"), QString("PS9")}) {
            QString expected;
            for (const QVariantMap& r : whole)
                if (expected.isEmpty() && field(r, "orderno").toString().startsWith(prefix))
                    expected = corvane::gbk::rtrim(field(r, "orderno").toString());
            const auto found = rows(ord, q.prefix,
                                    with({{":prefix", prefix},
                                          {":prefix_length", int(prefix.size())},
                                          {":prefix_end", prefix + QChar(0xFFFF)},
                                          {":page_rows", 1},
                                          {":skip", 0}}));
            EXPECT_EQ(column(found, "orderno"),
                      expected.isEmpty() ? QStringList() : QStringList{expected})
                << prefix.toStdString();
        }
    }
}

TEST_P(SchemaQueries, KeyListPagesAreSeeksInItsIndex) {
    // A page is a seek in the key list's index and a few rows read from there: no sort of
    // the contracts, no scan of the table.
    const bool pg = GetParam() == Engine::Postgres;
    QSqlQuery q(ord);
    if (pg) {
        ASSERT_TRUE(q.exec("vacuum analyze ordera")) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("set enable_seqscan = off"));
    }
    const QString select = sql("qrKey.select") + sql("qrKey.from") + sql("qrKey.whereS");
    const QString order = "\r\n" + sql("qrKey.order") + sql("qrKey.tie");
    const QString reverse = "\r\n" + sql("qrKey.reverse");
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"head", select + order + sql("qrKey.page")},
        {"tail", select + reverse + sql("qrKey.page")},
        {"after", select + sql("qrKey.after") + order + sql("qrKey.page")},
        {"before", select + sql("qrKey.before") + reverse + sql("qrKey.page")},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        text.replace(":scope_code", "'S101'")
            .replace(":anchor", "'" + padFixed("PS101E25000011", 16) + "'")
            .replace(":page_rows", "2")
            .replace(":skip", "0");
        ASSERT_TRUE(q.exec((pg ? "explain " : "explain query plan ") + text))
            << q.lastError().text().toStdString();
        QString plan;
        while (q.next()) plan += q.value(pg ? 0 : 3).toString() + "\n";
        SCOPED_TRACE(plan.toStdString());
        EXPECT_TRUE(plan.contains(QRegularExpression(R"(\bordera_key_list_saler\b)"))) << c.what;
        // SQLite's index holds the number after the key: no sort at all. The server's holds
        // the key alone and sorts the rows of equal keys as it reads them (on a table this
        // small it may sort the few rows of the range instead), never the list.
        if (!pg) EXPECT_FALSE(plan.contains("TEMP B-TREE")) << c.what << " sorts";
        EXPECT_FALSE(plan.contains(pg ? "Seq Scan" : "SCAN ordera\n")) << c.what;
    }
    if (pg) {
        ASSERT_TRUE(q.exec("reset enable_seqscan"));
    }
}

TEST_P(SchemaQueries, ExportCoverageIsReadThroughTheExportNumbersIndexes) {
    // The insert panel runs both at each opening: the export number's indexes find the export
    // lines and the purchase contracts, the lines' index their lines, with no scan of the
    // library.
    const bool pg = GetParam() == Engine::Postgres;
    QSqlQuery q(ord);
    if (pg) {
        for (const char* table : {"ordera", "orderb", "contracta", "contractb"})
            ASSERT_TRUE(q.exec(QStringLiteral("vacuum analyze %1").arg(table)))
                << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("set enable_seqscan = off"));
    }
    const struct {
        const char* statement;
        QStringList indexes;
    } cases[] = {
        {"exportCoverage", {"ordera_numc", "orderb_orderno_trim"}},
        {"exportQuantities", {"contractb_numc", "contracta_numc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        QString text = sql(c.statement);
        text.replace(":numc", "'26HF-E0001'").replace(":orderno", "'PS101E26000001'");
        ASSERT_TRUE(q.exec((pg ? "explain " : "explain query plan ") + text))
            << q.lastError().text().toStdString();
        QString plan;
        while (q.next()) plan += q.value(pg ? 0 : 3).toString() + "\n";
        SCOPED_TRACE(plan.toStdString());
        for (const QString& index : c.indexes)
            EXPECT_TRUE(plan.contains(QRegularExpression(QStringLiteral(R"(\b%1\b)").arg(index))))
                << index.toStdString();
        EXPECT_FALSE(plan.contains(pg ? "Seq Scan" : "SCAN ")) << "no table is read whole";
    }
    if (pg) {
        ASSERT_TRUE(q.exec("reset enable_seqscan"));
    }
}

TEST_P(SchemaQueries, KeyListTextMarksLetterSignaturesAndCompletion) {
    const QVariant null;
    const struct {
        const char* orderno;
        QVariant letter, manager, checker, general, chairman, complete;
        const char* numc;
        const char* marks;
    } cases[] = {
        // The example: number, WX, blank, $, blank, F, export number.
        {"PS101E26000002", "Z", null, "F001", null, null, "1", "26HF-E0001", "WX $ F"},
        {"PS101E26000001", null, null, null, null, null, "0", "26HF-E0001", "      "},
        {"PS101E25000010", " ", "M001", "    ", null, null, null, "25HF-E0003", "  *   "},
        {"PS101J26000003", "W", null, null, null, null, "0", "26HF-J0002", "W     "},
        {"PS101E26000004", "X", "M001", null, null, null, "0", "26HF-E0001", " X*   "},
        {"PS101E25000011", null, null, null, "G001", null, "0", "25HF-E0003", "    # "},
        {"PS101E9000005", null, "M001", "F001", "G001", "C001", "1", "09HF-E0004", "  *$#F"},
        // The chairman's signature has no mark; a number as wide as the column keeps no blanks.
        {"PS201E10000002", null, null, null, null, "C001", "0", "10HG-E0008-ABCDE", "      "},
    };
    const QSqlDatabase unlocked = demo->openUnlocked("ctr_current");
    for (const auto& c : cases) {
        auto fixed = [](const QVariant& v, int width) {
            return v.isNull() ? v : QVariant(padFixed(v.toString(), width));
        };
        // The export contract changes only while the contract is open.
        exec(unlocked,
             "update ordera set backup_n=null, sign_depart_manager=null, sign_checker=null, "
             "sign_general_manager=null, sign_chairman=null where rtrim(orderno)=?",
             {c.orderno});
        exec(ord, "update ordera set complete=?, numc=? where rtrim(orderno)=?",
             {fixed(c.complete, 1), padFixed(c.numc, 16), c.orderno});
        exec(ord,
             "update ordera set backup_n=?, sign_depart_manager=?, sign_checker=?, "
             "sign_general_manager=?, sign_chairman=? where rtrim(orderno)=?",
             {fixed(c.letter, 1), fixed(c.manager, 4), fixed(c.checker, 4), fixed(c.general, 4),
              fixed(c.chairman, 4), c.orderno});
    }
    QHash<QString, QString> list;
    for (const QVariantMap& r : rows(ord, keySql("qrKey.whereC")))
        list.insert(corvane::gbk::rtrim(field(r, "orderno").toString()),
                    field(r, "orderno_list").toString());
    for (const auto& c : cases)
        EXPECT_EQ(list.value(c.orderno), QString(c.orderno) + c.marks + padFixed(c.numc, 16))
            << c.orderno;
}

// ---- the catalogs ------------------------------------------------------------------------

TEST(MssqlCatalog, KeepsTheServerStatementsWithBoundValues) {
    auto flat = [](QString s) { return s.replace("\r\n", "\n"); };
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"qrFactory",
         "select code,'list'=code+name,name\n from factory\n where "
         "(rtrim(isnull(departcode,''))='')\n    or  (departcode like :departcode)\n order by "
         "code"},
        {"qrSalers",
         "select UserId,Username,'list'=UserId+' '+Username from users\nwhere "
         "upper(classid)='S'\norder by userid"},
        {"qrcorp", "select *,'list'=code+' '+name_ch from corp_set"},
        {"serverNow", "select \"current_date\"= getdate() "},
        {"salerDept", "  select \"dept\"=dept from users where userid=:saler4 "},
        {"qrKey.whereD", "   where (depart=:depart2) "},
        {"qrKey.whereS", "  where (saler=:scope_code) "},
        {"QrSourceNo.order", " order by substring(numc,1,4)+saler+substring(numc,6,5) desc "},
        {"releaseOrderno", "delete from  dbo.orderno_inuse_table   where orderno=:orderno"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flat(mssqlCatalog().text(c.name)), QString::fromUtf8(c.text)) << c.name;
    EXPECT_TRUE(mssqlCatalog()
                    .text("qrKey.select")
                    .startsWith("  select    orderno,    \"orderno_list\"=rtrim(orderno)     +case "
                                "isnull(backup_n,\" \")"));
    EXPECT_TRUE(mssqlCatalog()
                    .text("qrKey.order")
                    .endsWith("else substring(orderno,9,6)   "
                              "         end desc"));
    // Only "3" to "9" are one-character period groups there too.
    EXPECT_EQ(
        mssqlCatalog().text("qrKey.order").count("substring(orderno,7,1) between \"3\" and \"9\""),
        2);
}

// Every engine knows every statement of statements.h and no other, with the same
// parameters; SQLite runs the procedures as code instead of calling them.
TEST(Catalogs, EveryEngineKnowsEveryStatementWithTheSameParameters) {
    namespace stmt = corvane::db::stmt;
    QStringList statements(stmt::statements.begin(), stmt::statements.end());
    QStringList calls;
    for (QLatin1String p : stmt::procedures) {
        calls << stmt::procedureCall(p);
        EXPECT_TRUE(corvane::sqlite_procs::has(p)) << p.data();
    }
    statements.sort();
    calls.sort();
    const QStringList withCalls = [&] {
        QStringList all = statements + calls;
        all.sort();
        return all;
    }();
    EXPECT_EQ(sqliteCatalog().names(), statements);
    EXPECT_EQ(postgresCatalog().names(), withCalls);
    EXPECT_EQ(mssqlCatalog().names(), withCalls);

    const corvane::db::Catalog* engines[] = {&sqliteCatalog(), &postgresCatalog(), &mssqlCatalog()};
    for (const QString& name : withCalls) {
        QStringList expected;
        QString first;
        for (const auto* engine : engines) {
            if (!engine->has(name)) continue;
            QStringList params = corvane::db::markers(engine->text(name));
            params.sort();
            if (first.isEmpty()) {
                first = engine->engine();
                expected = params;
            }
            EXPECT_EQ(params, expected)
                << name.toStdString() << " on " << engine->engine().toStdString() << " and "
                << first.toStdString();
        }
    }

    // A text is written once: an engine's own texts neither hide a portable one nor repeat
    // what the other engine writes the same.
    const auto& portable = corvane::db::portableCatalog();
    for (const auto* engine : {&sqliteCatalog(), &postgresCatalog()}) {
        for (const QString& name : engine->ownNames())
            EXPECT_FALSE(portable.has(name)) << name.toStdString();
    }
    for (const QString& name : sqliteCatalog().ownNames()) {
        if (postgresCatalog().ownNames().contains(name)) {
            EXPECT_NE(sqliteCatalog().text(name), postgresCatalog().text(name))
                << name.toStdString();
        }
    }
}

}  // namespace
