// The key list read a page at a time, on each engine: every move, locate and re-reading gives
// the rows, the order and the current row the whole list read at once gives, with pages
// small enough that each step crosses a page edge or lands in a page not read yet.
#include <gtest/gtest.h>

#include "data/data_module.h"
#include "data/key_list.h"
#include "platform/db/gbk.h"
#include "platform/ui/dataset_list_model.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;

namespace {

class KeyPages : public test::ContractWritingOnEngines {
  protected:
    void SetUp() override {
        ContractWritingOnEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(dm.qrKey.paged()) << "the start reads the key list a page at a time";
        usePages(2);
    }
    // The key list read again from its first page, pages of rows rows.
    void usePages(int rows) {
        db::KeyListPages pages = dm.qrKey.pages();
        pages.pageRows = rows;
        dm.qrKey.close();
        dm.qrKey.setPages(pages);
        dm.qrKey.open();
    }
    // The key list's entries read at once with its own statement and values.
    QStringList wholeList(int field = -1) {
        db::KeyList whole(&dm.dbOrd, QStringLiteral("whole"));
        whole.setSql(dm.qrKey.sql());
        for (const QString& name : {QStringLiteral("depart2"), QStringLiteral("scope_code")})
            if (dm.qrKey.param(name).isValid()) whole.setParam(name, dm.qrKey.param(name));
        whole.open();
        QStringList out;
        const int f = field >= 0 ? field : whole.fieldIndex(QStringLiteral("orderno_list"));
        for (int row = 0; row < whole.recordCount(); ++row)
            out << whole.rowValue(row, f).toString();
        return out;
    }
    QString entry() { return dm.qrKey.value(QStringLiteral("orderno_list")).toString(); }
    // How often the list's count is sent from now on.
    int& countsSent() {
        counts_ = 0;
        dm.dbOrd.setStatementObserver([this](const QString& sql, const QVariantMap&) {
            if (sql == dm.qrKey.pages().count) ++counts_;
        });
        return counts_;
    }
    void TearDown() override {
        dm.dbOrd.setStatementObserver({});
        ContractWritingOnEngines::TearDown();
    }
    int counts_ = 0;
    QString number() { return gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()); }
};

INSTANTIATE_TEST_SUITE_P(Engines, KeyPages, test::bothEngines());

TEST_P(KeyPages, MovesAcrossPageEdgesGiveTheWholeListInItsOrder) {
    const QStringList whole = wholeList();
    const int n = int(whole.size());
    ASSERT_GE(n, 7) << "S101's contracts span several pages of two";
    EXPECT_EQ(dm.qrKey.recordCount(), n);

    QStringList forward;
    for (dm.qrKey.first(); !dm.qrKey.eof(); dm.qrKey.next()) forward << entry();
    EXPECT_EQ(forward, whole) << "next, page after page";

    usePages(2);
    dm.qrKey.last();
    EXPECT_EQ(dm.qrKey.recNo(), n - 1);
    QStringList backward;
    for (; !dm.qrKey.bof(); dm.qrKey.prior()) backward.prepend(entry());
    EXPECT_EQ(backward, whole) << "last, then prior, page before page";

    // A jump to each row with nothing held near it (read from the nearer end), then a step
    // each way from there (a seek from the row just read).
    for (int row = 0; row < n; ++row) {
        for (const int step : {-1, 1}) {
            usePages(2);
            dm.qrKey.moveTo(row);
            EXPECT_EQ(entry(), whole[row]) << "jump to " << row;
            const int to = qBound(0, row + step, n - 1);
            dm.qrKey.moveBy(step);
            EXPECT_EQ(dm.qrKey.recNo(), to);
            EXPECT_EQ(entry(), whole[to]) << "from " << row << " by " << step;
        }
    }
}

TEST_P(KeyPages, LocateByPrefixFindsTheFirstMatchInPagesNotRead) {
    const QStringList numbers = wholeList(0);
    const int n = int(numbers.size());
    auto firstMatch = [&](const QString& text) {
        const QString wanted = text.trimmed();
        for (int row = 0; row < n; ++row)
            if (!wanted.isEmpty() && numbers[row].trimmed().startsWith(wanted)) return row;
        return -1;
    };
    const QString lastNo = gbk::rtrim(numbers.last());
    const struct {
        QString text;
        const char* why;
    } cases[] = {
        {lastNo, "the last contract, pages away from the first"},
        {gbk::rtrim(numbers[n / 2]), "one in the middle"},
        {lastNo.left(7), "a prefix of several: the first of them in list order"},
        {QStringLiteral("PS101"), "a prefix of the first page's rows"},
        {QStringLiteral("  ") + lastNo + QStringLiteral("  "), "blanks around the text"},
        {lastNo.toLower(), "case counts: nothing found, the list goes to its last row"},
        {QStringLiteral("PS999"), "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        usePages(1);
        const int expected = firstMatch(c.text);
        EXPECT_EQ(dm.locateKey(c.text), expected >= 0);
        EXPECT_EQ(dm.qrKey.recNo(), expected >= 0 ? expected : n - 1);
        EXPECT_EQ(gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()),
                  gbk::rtrim(numbers[expected >= 0 ? expected : n - 1]));
        // The rows around the one found come in order from it.
        if (expected > 0) {
            dm.qrKey.prior();
            EXPECT_EQ(gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()),
                      gbk::rtrim(numbers[expected - 1]));
        }
    }
}

TEST_P(KeyPages, NewContractSavedIntoAPageNotReadAndDeletedAgain) {
    // A contract of 2030 heads the list, so the new one of this year comes after the first
    // page of one row.
    exec(QStringLiteral("insert into ordera(orderno,numc,saler,depart,inputer) values(?,?,?,?,?)"),
         {gbk::padFixed(QStringLiteral("PS101EA0000001"), 16),
          gbk::padFixed(QStringLiteral("26HF-E0001"), 16), QStringLiteral("S101"),
          QStringLiteral("01"), QStringLiteral("S101")});
    usePages(1);
    dm.tbA.insert();
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0001"));
    dm.tbA.post();
    const QString no = dm.tbA.field(QStringLiteral("orderno")).text();
    const QStringList numbers = wholeList(0);
    int place = -1;
    for (int row = 0; row < numbers.size(); ++row)
        if (gbk::rtrim(numbers[row]) == no) place = row;
    ASSERT_GT(place, 0) << "the new contract lies past the first page";
    EXPECT_EQ(dm.qrKey.recNo(), place) << "the key list is re-read and shows the new contract";
    EXPECT_EQ(number(), no);
    EXPECT_EQ(dm.qrKey.recordCount(), numbers.size());

    dialogs.answerConfirm(true);
    dm.tbA.remove();
    const QStringList after = wholeList();
    EXPECT_EQ(dm.qrKey.recordCount(), after.size());
    EXPECT_EQ(dm.qrKey.recNo(), 0);
    QStringList listed;
    for (dm.qrKey.first(); !dm.qrKey.eof(); dm.qrKey.next()) listed << entry();
    EXPECT_EQ(listed, after);
    EXPECT_FALSE(listed.join('\n').contains(no)) << "the deleted contract is gone from the list";
}

TEST_P(KeyPages, TheCountIsSentOnlyForAMoveThatNeedsIt) {
    const QStringList whole = wholeList();
    const int n = int(whole.size());
    ASSERT_GE(n, 7);
    const struct {
        int pageRows;
        const char* move;
        int counts;  // how often the count is sent for the opening and the move
        const char* why;
    } cases[] = {
        {2, "", 0, "a full first page: the start shows it without the count"},
        {n + 1, "", 0, "a short first page is the whole list"},
        {2, "next", 0, "next to the end: the short page after the last one ends the list"},
        {n, "next", 0, "a list of exactly one page: the empty page after it ends the list"},
        {2, "last", 1, "last from the first page: the count places the last row"},
        {2, "jump", 1, "a jump far from the rows held: counted from the nearer end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int& sent = countsSent();
        usePages(c.pageRows);
        EXPECT_EQ(dm.qrKey.recordCountKnown(), c.pageRows > n);
        EXPECT_EQ(dm.qrKey.knownRecordCount(), std::min(c.pageRows, n));
        EXPECT_EQ(entry(), whole[0]);
        const QString move = QLatin1String(c.move);
        int expectedRow = 0;
        if (move == QLatin1String("next")) {
            QStringList listed;
            for (dm.qrKey.first(); !dm.qrKey.eof(); dm.qrKey.next()) listed << entry();
            EXPECT_EQ(listed, whole);
            expectedRow = n - 1;
        } else if (move == QLatin1String("last")) {
            dm.qrKey.last();
            expectedRow = n - 1;
        } else if (move == QLatin1String("jump")) {
            dm.qrKey.moveTo(n - 2);
            expectedRow = n - 2;
        }
        EXPECT_EQ(dm.qrKey.recNo(), expectedRow);
        EXPECT_EQ(entry(), whole[expectedRow]);
        EXPECT_EQ(sent, c.counts);
        EXPECT_EQ(dm.qrKey.recordCount(), n) << "asked for, the count is the whole list's";
        EXPECT_TRUE(dm.qrKey.recordCountKnown());
        // Once known, it is not sent again, and the moves keep to the whole list.
        sent = 0;
        dm.qrKey.last();
        dm.qrKey.prior();
        EXPECT_EQ(entry(), whole[n - 2]);
        EXPECT_EQ(sent, 0);
    }
}

TEST_P(KeyPages, AnEmptyListIsKnownEmptyWithoutTheCount) {
    ASSERT_TRUE(dm.qrKey.param(QStringLiteral("scope_code")).isValid()) << "S101's own list";
    dm.qrKey.close();
    dm.qrKey.setParam(QStringLiteral("scope_code"), QStringLiteral("NOBODY"));
    int& sent = countsSent();
    dm.qrKey.open();
    EXPECT_TRUE(dm.qrKey.isEmpty());
    EXPECT_TRUE(dm.qrKey.recordCountKnown());
    dm.qrKey.last();
    dm.qrKey.next();
    EXPECT_TRUE(dm.qrKey.eof());
    EXPECT_TRUE(dm.qrKey.bof());
    EXPECT_EQ(dm.qrKey.recNo(), -1);
    EXPECT_EQ(dm.qrKey.recordCount(), 0);
    EXPECT_EQ(sent, 0);
}

TEST_P(KeyPages, SelectorEntriesGrowAsTheListScrollsToItsEnd) {
    const QStringList whole = wholeList();
    const int n = int(whole.size());
    ui::DatasetListModel model;
    model.setDataset(&dm.qrKey, QStringLiteral("orderno_list"));
    int& sent = countsSent();
    usePages(3);
    EXPECT_EQ(model.rowCount(), 3) << "the first page's entries";
    QStringList listed;
    // The last fetch may add nothing: it finds that the list ended with a full page.
    for (int fetches = 0; model.canFetchMore({}); ++fetches) {
        ASSERT_LE(fetches, n / 3 + 1);
        const int before = model.rowCount();
        model.fetchMore({});
        ASSERT_LE(model.rowCount(), before + 3) << "a page at a time";
    }
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.data(model.index(row), Qt::DisplayRole).toString();
    QStringList trimmed;
    for (const QString& e : whole) trimmed << gbk::rtrim(e);
    EXPECT_EQ(listed, trimmed);
    EXPECT_EQ(sent, 0);

    // A move to the end lists every entry up to it.
    usePages(3);
    dm.qrKey.last();
    EXPECT_EQ(model.rowCount(), 3) << "the model follows its dataset's resets only";
    model.reload();
    EXPECT_EQ(model.rowCount(), n);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.data(model.index(n - 1), Qt::DisplayRole).toString(), trimmed.last());
}

}  // namespace
