// The start steps against a demo company: which contracts a scope sees, when the library is
// writable, and the run-time parameters.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <functional>

#include "data/data_module.h"
#include "host/startup.h"
#include "platform/db/errors.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// Fixture over DataRulesTest. signOn sets a host record for one scope with empty rights, start
// opens the data module, and count asks the demo database directly for a single number.
class HostStart : public test::DataRulesTest {
  protected:
    void signOn(const QString& scope, const QString& scopeCode, const QString& opType,
                const QString& salerDepart = QStringLiteral("01")) {
        DataRulesTest::signOn({.rights = QString(),
                               .scope = scope,
                               .scopeCode = scopeCode,
                               .opType = opType,
                               .salerDepart = salerDepart});
    }

    // The start steps, as a run takes them.
    void start() { open(); }

    // Returns -1 when the query yields no row; a failed exec is recorded as a test failure rather
    // than thrown.
    int count(const QString& dbName, const QString& sql) {
        QSqlQuery q(demo().open(dbName));
        EXPECT_TRUE(q.exec(sql));
        return q.next() ? q.value(0).toInt() : -1;
    }
};

}  // namespace

// For each scope, the key list and QrSourceNo must hold exactly the rows the case's where clause
// gives when run directly. D compares rtrim(depart) with the first two characters of the scope
// code, so 02xx becomes 02, and S compares rtrim(saler) with the whole code.
TEST_F(HostStart, KeyListAndExportContractsFollowTheScope) {
    struct Case {
        const char* scope;
        const char* scopeCode;
        const char* where;  // the same rows, asked of the database directly
    };
    const Case cases[] = {
        {"C", "", "1=1"},
        {"D", "01", "rtrim(depart)='01'"},
        {"D", "02xx", "rtrim(depart)='02'"},
        {"S", "S101", "rtrim(saler)='S101'"},
        {"S", "S201", "rtrim(saler)='S201'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + c.scopeCode);
        signOn(QString::fromLatin1(c.scope), QString::fromLatin1(c.scopeCode), QStringLiteral("W"));
        start();
        const QString where = QString::fromLatin1(c.where);
        const int contracts = count(QStringLiteral("ctr_current"),
                                    QStringLiteral("select count(*) from ordera where ") + where);
        // Guards against a match in which both sides are zero.
        EXPECT_GT(contracts, 0);
        EXPECT_EQ(dm.qrKey.recordCount(), contracts);
        EXPECT_EQ(dm.QrSourceNo.recordCount(),
                  count(QStringLiteral("ctr_current"),
                        QStringLiteral("select count(*) from contracta where ") + where));
        // The header holds the key list's current contract only.
        ASSERT_EQ(dm.tbA.recordCount(), 1);
        EXPECT_EQ(dm.tbA.field(QStringLiteral("orderno")).text(),
                  dm.qrKey.field(QStringLiteral("orderno")).text());
    }
}

// An unknown scope letter opens no clause of its own. With nothing opened before, the key list
// covers the whole library and factories are limited to those with a blank departcode. After a D
// 02 start, the letter s keeps department 02's clause and value, even across prCloseDatabase.
TEST_F(HostStart, UnknownScopeKeepsThePreviousClause) {
    const int all =
        count(QStringLiteral("ctr_current"), QStringLiteral("select count(*) from ordera"));
    const int noDepartment =
        count(QStringLiteral("pubdict"),
              QStringLiteral("select count(*) from factory where rtrim(ifnull(departcode,''))=''"));
    ASSERT_GT(noDepartment, 0);

    // Nothing opened before: no clause, the whole library; only factories of no department.
    signOn(QStringLiteral("X"), QStringLiteral("S101"), QStringLiteral("W"));
    start();
    EXPECT_EQ(dm.qrKey.recordCount(), all);
    EXPECT_EQ(dm.QrSourceNo.recordCount(), count(QStringLiteral("ctr_current"),
                                                 QStringLiteral("select count(*) from contracta")));
    EXPECT_EQ(dm.qrFactory.recordCount(), noDepartment);

    // After a department opening an unknown letter keeps the department's clause and value.
    signOn(QStringLiteral("D"), QStringLiteral("02"), QStringLiteral("W"));
    start();
    const int dept02 =
        count(QStringLiteral("ctr_current"),
              QStringLiteral("select count(*) from ordera where rtrim(depart)='02'"));
    ASSERT_GT(dept02, 0);
    ASSERT_LT(dept02, all);
    ASSERT_EQ(dm.qrKey.recordCount(), dept02);

    signOn(QStringLiteral("s"), QStringLiteral("S101"), QStringLiteral("W"));
    // prCloseDatabase closes the contract connection but leaves the dictionary connection and
    // qrUnit open, and the next start reuses them.
    prCloseDatabase(dm);
    EXPECT_FALSE(dm.dbOrd.isOpen());
    EXPECT_TRUE(dm.dbOrdPub.isOpen());  // the dictionary stays connected across a restart
    EXPECT_TRUE(dm.qrUnit.active());
    start();
    EXPECT_EQ(dm.qrKey.recordCount(), dept02);
    // Checks every key row, not just the count, against the prefix that department 02's order
    // numbers carry in the demo data.
    for (int row = 0; row < dm.qrKey.recordCount(); ++row) {
        dm.qrKey.moveTo(row);
        EXPECT_TRUE(
            dm.qrKey.field(QStringLiteral("orderno")).text().startsWith(QStringLiteral("PS2")));
    }
    EXPECT_EQ(dm.qrFactory.recordCount(), noDepartment);
}

// Scope codes containing quotes and statement text must be treated as values. Each start must not
// throw and must find no rows, and ordera's count is unchanged afterwards, so no text ran as a
// statement.
TEST_F(HostStart, ScopeCodeIsDataNotStatementText) {
    const char* hostile[][2] = {
        {"S", "S101\" or \"1\"=\"1"},
        {"S", "S101' or '1'='1"},
        {"S", "x\"); delete from ordera; --"},
        {"D", "0\""},
        {"D", "'1"},
    };
    const int all =
        count(QStringLiteral("ctr_current"), QStringLiteral("select count(*) from ordera"));
    for (const auto& h : hostile) {
        SCOPED_TRACE(h[1]);
        signOn(QString::fromLatin1(h[0]), QString::fromLatin1(h[1]), QStringLiteral("W"));
        ASSERT_NO_THROW(start());
        EXPECT_EQ(dm.qrKey.recordCount(), 0);
        EXPECT_EQ(dm.QrSourceNo.recordCount(), 0);
        EXPECT_EQ(dm.tbA.recordCount(), 0);
    }
    EXPECT_EQ(count(QStringLiteral("ctr_current"), QStringLiteral("select count(*) from ordera")),
              all);
}

// Across these cases, tbA and TbB are writable only for type W in the current view; type R or the
// history view makes both read only. view_history also chooses ctr_history as the contract
// database, and the dictionary connection ends read only.
TEST_F(HostStart, LibraryWritableOnlyForChangeInTheCurrentView) {
    struct Case {
        const char* opType;
        int viewHistory;
        bool readOnly;
    };
    const Case cases[] = {{"W", 0, false}, {"R", 0, true}, {"W", 1, true}, {"R", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opType) + std::to_string(c.viewHistory));
        signOn(QStringLiteral("C"), QString(), QString::fromLatin1(c.opType));
        mainState().view_history = c.viewHistory;
        start();
        EXPECT_EQ(dm.tbA.readOnly(), c.readOnly);
        EXPECT_EQ(dm.TbB.readOnly(), c.readOnly);
        EXPECT_EQ(dm.dbOrd.param(QStringLiteral("DATABASE NAME")),
                  c.viewHistory ? QStringLiteral("ctr_history") : QStringLiteral("ctr_current"));
    }
    EXPECT_TRUE(dm.dbOrdPub.readOnly());
}

// In each read-only case, every write entry point on tbA, TbB and btnote1Click must throw
// AbortError, neither dataset may be left editing, and no message may be shown.
TEST_F(HostStart, QueryOnlyLibraryRefusesWritesInTheDatasets) {
    for (int viewHistory : {0, 1}) {
        SCOPED_TRACE(viewHistory);
        signOn(QStringLiteral("C"), QString(),
               viewHistory ? QStringLiteral("W") : QStringLiteral("R"));
        mainState().view_history = viewHistory;
        start();
        ASSERT_EQ(dm.tbA.recordCount(), 1);
        ASSERT_GT(dm.TbB.recordCount(), 0);
        // Refused without a word, as the input lock refuses.
        const auto refused = [](const std::function<void()>& write) {
            try {
                write();
            } catch (const db::AbortError&) {
                return true;
            } catch (const db::DbError&) {
            }
            return false;
        };
        EXPECT_TRUE(refused([&] { dm.tbA.edit(); }));
        EXPECT_TRUE(refused([&] { dm.tbA.insert(); }));
        EXPECT_TRUE(refused([&] { dm.tbA.remove(); }));
        EXPECT_TRUE(refused([&] { dm.TbB.edit(); }));
        EXPECT_TRUE(refused([&] { dm.TbB.append(); }));
        EXPECT_TRUE(refused([&] { dm.TbB.remove(); }));
        EXPECT_TRUE(refused([&] { dm.btnote1Click(); }));
        EXPECT_FALSE(dm.tbA.editing());
        EXPECT_FALSE(dm.TbB.editing());
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // The contract connection itself stays writable: signing writes through it.
    EXPECT_FALSE(dm.dbOrd.readOnly());
}

// fGet_Parameter_value reads running_parameter. A row with a null value reads as 0 without a
// message, while an unknown code reads 0 and shows one info message per call, so two calls give
// two messages.
TEST_F(HostStart, RunTimeParameters) {
    {
        // Adds a row whose value is null, which the demo data does not contain.
        QSqlQuery q(demo().open(QStringLiteral("pubdict")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "insert into running_parameter(code, value) values ('empty_value', null)")));
    }
    signOn(QStringLiteral("C"), QString(), QStringLiteral("R"));
    start();

    EXPECT_DOUBLE_EQ(dm.fGet_Parameter_value(QStringLiteral("INCR_TAX_RATE")), 1.17);
    EXPECT_DOUBLE_EQ(dm.fGet_Parameter_value(QStringLiteral("empty_value")), 0.0);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    EXPECT_DOUBLE_EQ(dm.fGet_Parameter_value(QStringLiteral("no_such")), 0.0);
    EXPECT_DOUBLE_EQ(dm.fGet_Parameter_value(QStringLiteral("no_such")), 0.0);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList(2, QStringLiteral("系统运行参数表:no_such没有设置！")));
}
