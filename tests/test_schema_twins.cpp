// The archive tables and the tables they archive, on each engine: backup_X holds every column
// of X, first and in X's order, with X's kind and width, then the archive's own columns; and
// the amendment copies every column of a contract, its lines and its signatures' records
// into them by name, a column added later to a table and its archive included.
#include <gtest/gtest.h>

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "support/demo_db.h"

using namespace corvane;
using db::ColumnInfo;
using db::ColumnKind;
using db::Engine;

namespace {

// Open (nobody signed it), with lines: its header takes any change.
const QString kContract = QStringLiteral("PS101E26000001");

class SchemaTwins : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<test::DemoDb>(GetParam());
        admin = demo->openUnlocked(QStringLiteral("ctr_current"));
        conn.params() << demo->libraryParams(false);
        conn.open();
    }

    QSqlQuery run(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(admin);
        const bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql) && [&] {
            for (const QVariant& v : values) q.addBindValue(v);
            return q.exec();
        }();
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q;
    }

    // The tables that have an archive twin (backup_X), as the database lists them.
    QStringList archivedTables() {
        QSqlQuery q = run(GetParam() == Engine::Postgres
                              ? "select substr(tablename, 8) from pg_tables where schemaname = "
                                "current_schema() and tablename like 'backup\\_%' order by 1"
                              : "select substr(name, 8) from sqlite_master where type = 'table' "
                                "and name like 'backup\\_%' escape '\\' order by 1");
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out;
    }

    // The contract's rows of a table (every column, by name), in a fixed order.
    QList<QSqlRecord> rowsOf(const QString& table, const QString& where = {},
                             const QVariantList& more = {}) {
        const QList<ColumnInfo>& cols = conn.columns(table);
        QString order = QStringLiteral("orderno");
        for (const char* key : {"id", "sequence"})
            for (const ColumnInfo& c : cols)
                if (c.name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) order = c.name;
        QSqlQuery q = run(QStringLiteral("select * from %1 where rtrim(orderno) = ?%2 order by %3")
                              .arg(table, where, order),
                          QVariantList{kContract} + more);
        QList<QSqlRecord> out;
        while (q.next()) out << q.record();
        return out;
    }

    // Gives every column of the contract's header (the contract's one row), or of a new row
    // of the contract in another table, a value of its own kind that no other column holds;
    // the serial numbers itself. The header goes last: a signed header locks the rest.
    void fillEveryColumn(const QString& table, int& serial) {
        QStringList names;
        QVariantList values;
        for (const ColumnInfo& c : conn.columns(table)) {
            if (c.kind == ColumnKind::Serial || c.name.compare("orderno", Qt::CaseInsensitive) == 0)
                continue;
            const int n = ++serial;
            QVariant v;
            switch (c.kind) {
                case ColumnKind::Text:
                    v = c.width == 1 ? QString(QChar(u'A' + n % 26))
                                     : QStringLiteral("v%1").arg(n).left(c.width);
                    break;
                case ColumnKind::VarText:
                case ColumnKind::Memo:
                    v = QStringLiteral("第%1列").arg(n);
                    break;
                case ColumnKind::Int:
                    v = 1000 + n;
                    break;
                case ColumnKind::Real:
                case ColumnKind::Money:
                    v = n + 0.25;
                    break;
                case ColumnKind::DateTime:
                    v = QStringLiteral("2026-02-03 04:%1:%2.500")
                            .arg(n / 60, 2, 10, QLatin1Char('0'))
                            .arg(n % 60, 2, 10, QLatin1Char('0'));
                    break;
                default:
                    continue;
            }
            // The signature's level is one of the four the table allows.
            if (c.name == QLatin1String("level")) v = QStringLiteral("chairman");
            names << c.name;
            values << v;
        }
        if (table == QLatin1String("ordera")) {
            run(QStringLiteral("update ordera set %1 = ? where rtrim(orderno) = ?")
                    .arg(names.join(QStringLiteral(" = ?, "))),
                values << kContract);
        } else {
            run(QStringLiteral("insert into %1 (orderno, %2) values (?%3)")
                    .arg(table, names.join(", "), QStringLiteral(", ?").repeated(names.size())),
                QVariantList{gbk::padFixed(kContract, 16)} + values);
        }
    }

    std::unique_ptr<test::DemoDb> demo;
    QSqlDatabase admin;
    db::Connection conn{"dbOrd"};
};

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTwins, test::bothEngines());

TEST_P(SchemaTwins, EachArchiveHoldsEveryColumnOfItsTableFirstWithItsKind) {
    const QStringList archived = archivedTables();
    for (const char* table : {"ordera", "orderb", "contract_signature"})
        EXPECT_TRUE(archived.contains(table)) << table << " has no archive";
    for (const QString& table : archived) {
        SCOPED_TRACE(table.toStdString());
        const QList<ColumnInfo> cols = conn.columns(table);
        const QList<ColumnInfo> twin = conn.columns("backup_" + table);
        ASSERT_GT(twin.size(), cols.size()) << "no archive number";
        for (int i = 0; i < cols.size(); ++i) {
            const ColumnInfo& c = cols[i];
            EXPECT_EQ(twin[i].name.toLower(), c.name.toLower()) << "column " << i;
            // The archive keeps the serial value a row was given, as a plain number.
            EXPECT_EQ(twin[i].kind, c.kind == ColumnKind::Serial ? ColumnKind::Int : c.kind)
                << c.name.toStdString();
            EXPECT_EQ(twin[i].width, c.width) << c.name.toStdString();
        }
        EXPECT_EQ(twin[cols.size()].name, "archive_no");
    }
}

TEST_P(SchemaTwins, AmendmentArchivesEveryColumnOfTheContractByName) {
    const struct {
        const char* why;
        bool columnAdded;
    } rounds[] = {
        {"every column as the schema makes them", false},
        // As an upgrade adds one: at the end of each table, behind the archive's own columns.
        {"a column added later to a table and its archive", true},
    };
    QStringList tables = archivedTables();
    tables.removeAll("ordera");
    tables.append("ordera");
    int archive = 0, serial = 0;
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.why);
        ++archive;
        if (round.columnAdded) {
            for (const QString& table : tables)
                for (const QString& t : {table, "backup_" + table})
                    run(QStringLiteral("alter table %1 add column added_later varchar(20)").arg(t));
            conn.close();  // its columns are read again
            conn.open();
        }
        QMap<QString, QList<QSqlRecord>> before;
        for (const QString& table : tables) fillEveryColumn(table, serial);
        for (const QString& table : tables) {
            before[table] = rowsOf(table);
            ASSERT_FALSE(before[table].isEmpty()) << table.toStdString();
        }
        conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                     {{"@update_numc", kContract}, {"@user_name", "张伟"}});
        for (const QString& table : tables) {
            SCOPED_TRACE(table.toStdString());
            const QList<QSqlRecord> copied =
                rowsOf("backup_" + table, QStringLiteral(" and archive_no = ?"), {archive});
            ASSERT_EQ(copied.size(), before[table].size());
            for (int r = 0; r < copied.size(); ++r) {
                const QSqlRecord& was = before[table][r];
                for (int i = 0; i < was.count(); ++i)
                    EXPECT_EQ(copied[r].value(was.fieldName(i)), was.value(i))
                        << was.fieldName(i).toStdString() << " of row " << r;
            }
        }
    }
}

}  // namespace
