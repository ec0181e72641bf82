// The key list: its packed rows and its prefix search, over a small list of its own.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/key_list.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

using namespace corvane;

namespace {

// Builds ctr.db in a temporary directory with a plain Qt SQLite connection, then reaches it read
// only through a db::Connection named dbOrd; the keys table holds four blank-padded numbers in row
// order.
class KeyPrefix : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        {
            // Scoped so the QSqlDatabase handle is gone before removeDatabase, which Qt warns
            // about while a handle is still alive.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("keylist-setup"));
            db.setDatabaseName(dir.filePath(QStringLiteral("ctr.db")));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("create table keys (row int, orderno char(16))")));
            // Blank-padded as stored; one odd number with leading blanks.
            ASSERT_TRUE(
                q.exec(QStringLiteral("insert into keys values "
                                      "(0,'PS101E26000001  '),(1,'PS101E26000010  '),"
                                      "(2,'  PS102E26000003'),(3,'PS201E10000002  ')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("keylist-setup"));
        conn.params() = {QStringLiteral("DATABASE NAME=ctr"),
                         QStringLiteral("SERVER NAME=sqlite:") + dir.path(),
                         QStringLiteral("OPEN MODE=READ ONLY")};
        conn.open();
    }
    // Closed here, before the members go and the temporary directory is removed.
    void TearDown() override { conn.close(); }

    QTemporaryDir dir;
    db::Connection conn{QStringLiteral("dbOrd")};
};

// findKeyPrefix gives the first row whose number, trimmed, starts with the trimmed text, or -1 for
// blank text or no match; case counts.
TEST_F(KeyPrefix, FirstRowWhoseNumberBeginsWithTheText) {
    db::KeyList key(&conn, QStringLiteral("qrKey"));
    key.setSql(QStringLiteral("select orderno from keys order by row"));
    key.open();
    ASSERT_EQ(key.recordCount(), 4);
    const struct {
        const char* text;
        int row;
        const char* why;
    } cases[] = {
        {"PS101E26000010", 1, "exact number"},
        {"PS101E26", 0, "prefix of two numbers: the first"},
        {"PS201", 3, "prefix of the last number"},
        {"PS201E1  ", 3, "trailing blanks of the text do not count"},
        {"  PS201", 3, "nor do leading ones"},
        {"PS102", 2, "a number stored with leading blanks"},
        {"", -1, "empty text matches nothing"},
        {"   ", -1, "blank text matches nothing"},
        {"ps101", -1, "case counts"},
        {"PS101E26000010X", -1, "longer than any number"},
        {"PS999", -1, "not found"},
    };
    // The list sits on its last row, so each case can check the search leaves the current row
    // alone.
    key.last();
    for (const auto& c : cases) {
        EXPECT_EQ(findKeyPrefix(key, QString::fromUtf8(c.text)), c.row) << c.why;
        EXPECT_EQ(key.recNo(), 3) << "the search does not move the list";
    }
}

TEST_F(KeyPrefix, EmptyOrClosedListFindsNothing) {
    db::KeyList key(&conn, QStringLiteral("qrKey"));
    key.setSql(QStringLiteral("select orderno from keys where 1=0"));
    // An unopened list and an empty open one both find nothing.
    EXPECT_EQ(findKeyPrefix(key, QStringLiteral("PS")), -1);
    key.open();
    ASSERT_TRUE(key.isEmpty());
    EXPECT_EQ(findKeyPrefix(key, QStringLiteral("PS")), -1);
}

// Note is null on row 2 and joined text elsewhere, so the rows mix fixed-width text, UTF-8 text
// and a null.
TEST_F(KeyPrefix, RowsComeBackAsReadFromTheirPackedForm) {
    db::KeyList key(&conn, QStringLiteral("qrKey"));
    key.setSql(
        QStringLiteral("select orderno, case row when 2 then null else '合同'||row end "
                       "as Note from keys order by row"));
    key.open();
    ASSERT_EQ(key.recordCount(), 4);
    EXPECT_EQ(key.rowValue(0, 0).toString(), QStringLiteral("PS101E26000001  "))
        << "fixed-width text keeps its blanks";
    EXPECT_EQ(key.rowValue(1, 1).toString(), QStringLiteral("合同1")) << "UTF-8 text whole";
    // Row 2's Note is null from the case expression and must read back as null.
    EXPECT_TRUE(key.rowValue(2, 1).isNull()) << "a null stays a null, not empty text";
    EXPECT_EQ(key.rowValue(3, 1).toString(), QStringLiteral("合同3"));
    key.last();
    EXPECT_EQ(key.field(QStringLiteral("NOTE")).asString(), QStringLiteral("合同3"))
        << "fields are found by name whatever the case";
    EXPECT_EQ(key.fieldIndex(QStringLiteral("nothing")), -1);
    // locate compares the stored value with its leading blanks, landing on row 2.
    EXPECT_TRUE(key.locate(QStringLiteral("orderno"), QStringLiteral("  PS102E26000003")));
    EXPECT_EQ(key.recNo(), 2);
    // The packed rows take at most twice the bytes of their text.
    EXPECT_LE(key.heldBytes(), 2 * key.textBytes()) << "held in at most twice its text";

    // refresh reads the rows again and keeps the current row.
    key.refresh();
    EXPECT_EQ(key.recNo(), 2) << "read again on the same row";
    EXPECT_EQ(key.rowValue(2, 0).toString().trimmed(), QStringLiteral("PS102E26000003"));
    EXPECT_THROW(key.edit(), db::ReadOnlyDatasetError) << "the list is read only";
    key.close();
    // Closing drops every row and the memory holding them.
    EXPECT_EQ(key.recordCount(), 0);
    EXPECT_EQ(key.heldBytes(), 0);
}

}  // namespace
