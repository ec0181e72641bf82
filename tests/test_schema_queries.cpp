// The fixed queries of the embedded catalog on the demo company: rows, list texts (with
// the blanks of padded columns, as SQL Server gives them) and order.
#include <gtest/gtest.h>

#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>

#include "platform/db/catalog.h"
#include "platform/db/gbk.h"
#include "support/demo_db.h"

using corvane::db::mssqlCatalog;
using corvane::db::sqliteCatalog;
using corvane::gbk::padFixed;
using corvane::test::DemoDb;

namespace {

QString sql(const QString& name) {
    return sqliteCatalog().text(name);
}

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

class SchemaQueries : public ::testing::Test {
  protected:
    DemoDb demo;
    QSqlDatabase pub = demo.open("pubdict");
    QSqlDatabase mis = demo.open("miskernel");
    QSqlDatabase ord = demo.open("ctr_current");
};

TEST_F(SchemaQueries, UnitAndTradeMethodListsKeepTheBlanksOfPaddedColumns) {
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

TEST_F(SchemaQueries, HscodeListWritesTheRateAndReadsANullRateAsZero) {
    QHash<QString, QVariantMap> byCode;
    for (const QVariantMap& r : rows(pub, sql("qrHscode")))
        byCode.insert(corvane::gbk::rtrim(r.value("code").toString()), r);
    ASSERT_EQ(byCode.size(), 5);
    struct Case {
        const char* code;
        const char* list;
        double rate;
    } cases[] = {
        {"6203423000", "6203423000  13 棉制男式长裤", 13},
        {"6201930000", "6201930000  13.5 化纤制男式防寒外衣", 13.5},
        {"6110200090", "6110200090  0 棉制针织套头衫", 0},
    };
    for (const Case& c : cases) {
        const QVariantMap r = byCode.value(c.code);
        EXPECT_EQ(r.value("list").toString(), QString::fromUtf8(c.list)) << c.code;
        EXPECT_FALSE(r.value("drawback_rate").isNull()) << c.code;
        EXPECT_DOUBLE_EQ(r.value("drawback_rate").toDouble(), c.rate) << c.code;
    }
}

TEST_F(SchemaQueries, NotesOfThisModuleAndSharedOnesButNoOtherModules) {
    // 01, 02 site "order"; 03 blank; 04 null; 05 belongs to the export module.
    EXPECT_EQ(column(rows(pub, sql("qrNotes")), "code"), (QStringList{"01", "02", "03", "04"}));
}

TEST_F(SchemaQueries, FactoriesOfADepartmentPatternPlusThoseWithoutDepartment) {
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
    EXPECT_EQ(all[0].value("list").toString(), "F0001" + padFixed("宁波华美服饰有限公司", 40));
    // Other parts cut the code back out of the first five characters.
    EXPECT_EQ(all[0].value("list").toString().left(5), "F0001");
}

TEST_F(SchemaQueries, CompanyAndSignaturePicture) {
    const auto corp = rows(pub, sql("qrcorp"));
    ASSERT_EQ(corp.size(), 1);
    EXPECT_EQ(corp[0].value("list").toString(), "1 " + padFixed("宁波华纺进出口有限公司", 60));
    EXPECT_EQ(corvane::gbk::rtrim(corp[0].value("name_simple").toString()), "华纺进出口");

    for (const char* code : {"M001", "M001  "}) {
        const auto pic = rows(pub, sql("qrSign_picture"), {{":para1", code}});
        ASSERT_EQ(pic.size(), 1);
        EXPECT_FALSE(QImage::fromData(pic[0].value("sign_picture").toByteArray()).isNull());
    }
    EXPECT_TRUE(rows(pub, sql("qrSign_picture"), {{":para1", "S101"}}).isEmpty());
}

TEST_F(SchemaQueries, SalesmenIncludeLowerCaseClassAndDepartmentsOnlyBusinessOnes) {
    const auto salers = rows(mis, sql("qrSalers"));
    EXPECT_EQ(column(salers, "UserId"), (QStringList{"S101", "S102", "S201"}));
    EXPECT_EQ(salers[1].value("list").toString(), "S102 " + padFixed("李娜", 10));

    const auto depts = rows(mis, sql("qrDepts"));
    EXPECT_EQ(column(depts, "DeptId"), (QStringList{"01", "02"}));
    EXPECT_EQ(depts[0].value("list").toString(), "01 " + padFixed("业务一部", 20));

    const auto dept = rows(mis, sql("salerDept"), {{":saler4", "S201"}});
    ASSERT_EQ(dept.size(), 1);
    EXPECT_EQ(dept[0].value("dept").toString(), "02");
    EXPECT_EQ(rows(mis, sql("qrUsers")).size(), 9);
}

TEST_F(SchemaQueries, ExportContractHeaderAndLines) {
    const auto master = rows(ord, sql("QrS_Master"), {{":numc", "26HF-J0002"}});
    ASSERT_EQ(master.size(), 1);
    EXPECT_EQ(corvane::gbk::rtrim(master[0].value("trade_method").toString()), "G");
    EXPECT_EQ(master[0].value("saler").toString(), "S101");

    const auto lines = rows(ord, sql("QrS_Detail"), {{":numc", "26HF-E0001"}});
    EXPECT_EQ(column(lines, "goodno"), (QStringList{"HF26-101", "HF26-102", "HF26-103"}));
    EXPECT_TRUE(lines[2].value("chinese_description").isNull());  // still offered
    EXPECT_TRUE(lines[0].contains("comments"));
    EXPECT_EQ(lines[0].value("isprint_goodno").toString(), "Y");
}

TEST_F(SchemaQueries, ServerClockAndReservationRelease) {
    const auto now = rows(ord, sql("serverNow"));
    ASSERT_EQ(now.size(), 1);
    const QString text = now[0].value("current_date").toString();
    EXPECT_TRUE(QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss.zzz").isValid())
        << text.toStdString();

    QSqlQuery(ord).exec("insert into orderno_inuse_table(orderno) values('" +
                        padFixed("PS101E26000099", 16) + "')");
    rows(ord, sql("releaseOrderno"), {{":orderno", "PS101E26000099"}});
    EXPECT_TRUE(rows(ord, "select * from orderno_inuse_table").isEmpty());
}

// ---- key list ----------------------------------------------------------------------------

QString keySql(const QString& where) {
    return sql("qrKey.select") + sql("qrKey.from") + sql(where) + "\r\n" + sql("qrKey.order");
}

TEST_F(SchemaQueries, KeyListSortsByPeriodThenSalesmanGroupThenSerialDescending) {
    // One-character period groups ("9") count as "09", so they sort below "10" to "26",
    // which a plain text sort would not do.
    EXPECT_EQ(column(rows(ord, keySql("qrKey.whereC")), "orderno"),
              (QStringList{"PS201E26000007", "PS102D26000008", "PS101E26000004", "PS101J26000003",
                           "PS101E26000002", "PS101E26000001", "PS201J25000013", "PS101E25000012",
                           "PS101E25000011", "PS101E25000010", "PS201E10000002", "PS101E9000006",
                           "PS101E9000005"}));
}

TEST_F(SchemaQueries, KeyListScopeClauses) {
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
              (QStringList{"26HF-D0005", "26HF-J0002", "26HF-E0001", "25HF-E0003", "09HF-E0004"}));
}

TEST_F(SchemaQueries, KeyListTextMarksLetterSignaturesAndCompletion) {
    // The mark example: pending both, checked by finance, complete.
    QSqlQuery(ord).exec(
        "update ordera set backup_n='Z', sign_checker='F001', complete='1' "
        "where orderno like 'PS101E26000002%'");
    QHash<QString, QString> list;
    for (const QVariantMap& r : rows(ord, keySql("qrKey.whereC")))
        list.insert(corvane::gbk::rtrim(r.value("orderno").toString()),
                    r.value("orderno_list").toString());
    const struct {
        const char* orderno;
        const char* marks;
        const char* numc;
    } cases[] = {
        {"PS101E26000002", "WX $ F", "26HF-E0001"},  // Z, checker, complete
        {"PS101E26000001", "      ", "26HF-E0001"},  // new: all blank
        {"PS101J26000003", "W     ", "26HF-J0002"},  // W
        {"PS101E26000004", " X*   ", "26HF-E0001"},  // X after the manager signed
        {"PS101E25000011", "  *$  ", "25HF-E0003"},  // manager and finance
        {"PS101E9000005", "  *$#F", "09HF-E0004"},   // all signed, complete
        {"PS201E10000002", "  *$#F", "10HG-E0008"},  // the chairman has no mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.value(c.orderno), QString(c.orderno) + c.marks + padFixed(c.numc, 16))
            << c.orderno;
}

// ---- the SQL Server texts ----------------------------------------------------------------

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
}

TEST(Catalogs, BothEnginesNameTheSameStatements) {
    for (const char* name :
         {"qrUnit",          "qrHscode",     "qrtrade_method", "qrTrade_method_new",
          "qrParameter",     "qrNotes",      "qrFactory",      "qrcorp",
          "qrSign_picture",  "qrUsers",      "qrSalers",       "qrDepts",
          "QrS_Master",      "QrS_Detail",   "releaseOrderno", "serverNow",
          "salerDept",       "qrKey.select", "qrKey.from",     "qrKey.whereC",
          "qrKey.whereD",    "qrKey.whereS", "qrKey.order",    "QrSourceNo.select",
          "QrSourceNo.order"}) {
        EXPECT_TRUE(sqliteCatalog().has(name)) << name;
        EXPECT_TRUE(mssqlCatalog().has(name)) << name;
    }
}

}  // namespace
