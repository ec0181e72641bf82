// A contract's history: the archived versions its amendments left with the signatures they
// carried, the change documents of its applications, and which versions a double-click on a
// version compares; read the same from both engines.
#include <gtest/gtest.h>

#include "data/contract_history.h"
#include "platform/db/connection.h"
#include "platform/db/statements.h"
#include "support/demo_db.h"

using namespace corvane;
using namespace corvane::contract_history;
using contract_diff::ArchiveEntry;
using test::DemoDb;

namespace {

// pairAt maps a row of the newest-first list to the two versions it compares: row 0 against the
// live contract, shown as nullopt, and every other row against the copy one row above it. With
// archive numbers 3, 2, 1, row 1 gives Pair{2,3}, and rows below 0 or at the size and beyond give
// no pair.
TEST(ContractHistoryPairs, AVersionIsComparedWithTheOneAfterIt) {
    QVector<ArchiveEntry> newestFirst(3);
    // Only archiveNo is set, so the expected pairs rest on that field alone.
    for (int i = 0; i < 3; ++i) newestFirst[i].info.archiveNo = 3 - i;
    const struct {
        const char* why;
        int row;
        std::optional<Pair> expected;
    } cases[] = {
        {"the newest copy against the contract as it is now", 0, Pair{3, std::nullopt}},
        {"a middle copy against the copy taken after it", 1, Pair{2, 3}},
        {"the oldest copy against the second", 2, Pair{1, 2}},
        {"no row selected", -1, std::nullopt},
        {"a row past the end", 3, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pairAt(newestFirst, c.row), c.expected) << c.why;
    // Row 0 of an empty list is out of range too.
    EXPECT_EQ(pairAt({}, 0), std::nullopt) << "a contract never amended has nothing to compare";
}

// The window as the rules see it: what it was told to show.
struct RecordingHistoryView : HistoryView {
    // Optional, so a test can tell whether showHistory was called at all.
    std::optional<History> shown;
    // Overwritten on each call, so it holds only the latest text.
    QString documentText;
    // Appended to on each call, unlike the other fields, so tests clear it before an openVersion
    // in order to count what that call showed.
    QVector<Comparison> comparisons;
    void showHistory(const History& h) override { shown = h; }
    void showDocumentText(const QString& text) override { documentText = text; }
    void showComparison(const Comparison& c) override { comparisons << c; }
};

class ContractHistoryOnEngines : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        conn.params() << demo->libraryParams(true);
        conn.open();
    }
    // An application and the amendment that follows it, by one user, then the salesman
    // raises the first line's price by one.
    void amend(const QString& no, const QString& user) {
        // The application goes first and the archive second, and each amend leaves one more
        // archived copy. The price raise afterwards makes the live contract differ from the copy
        // just taken. firstLineId must be set before this is called.
        conn.backend().callProcedure(conn, db::stmt::order_update_compare,
                                     {{"@update_numc", no},
                                      {"@user_name", user},
                                      {"@apply_to_depart_manager", "Y"},
                                      {"@apply_to_general_manager", "Y"},
                                      {"@apply_to_on_duty", "N"},
                                      {"@valid_contract", QVariant()}});
        conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                     {{"@update_numc", no}, {"@user_name", user}});
        // The amount is recomputed from the raised price, so the line's amount stays quantity
        // times price.
        conn.run("update orderb set price=price+1, amount=quantity*(price+1) where id=:id",
                 {{"id", firstLineId}});
    }
    double firstPrice() {
        return conn.selectValue("select price from orderb where id=:id", {{"id", firstLineId}})
            .toDouble();
    }
    std::unique_ptr<DemoDb> demo;
    db::Connection conn{"dbOrd"};
    // Set by each test before amend; both the raise and firstPrice target this id.
    QVariant firstLineId;
};

INSTANTIATE_TEST_SUITE_P(Engines, ContractHistoryOnEngines, test::bothEngines());

TEST_P(ContractHistoryOnEngines, AnAmendedTwiceContractListsBothCopiesAndBothDocuments) {
    const QString no = "PS101E25000012";  // signed by manager, finance and general manager
    // The line with the lowest sequence, the one amend raises.
    firstLineId = conn.selectValue(
        "select id from orderb where rtrim(orderno)=:no order by sequence", {{"no", no}});
    ASSERT_TRUE(firstLineId.isValid());
    // The manager's signature recorded with the content's fingerprint, the finance check
    // before fingerprints were recorded.
    conn.run(
        "insert into contract_signature(orderno,level,signer,signed_at,fingerprint)"
        " select orderno,'depart_manager','M001',inputdate,contract_fingerprint(orderno)"
        " from ordera where rtrim(orderno)=:no",
        {{"no", no}});
    // The finance record gets a null fingerprint, so it stands as a signature without one; the
    // general manager's signature gets no record at all.
    conn.run(
        "insert into contract_signature(orderno,level,signer,signed_at,fingerprint)"
        " select orderno,'checker',sign_checker,inputdate,null from ordera where "
        "rtrim(orderno)=:no",
        {{"no", no}});
    // The price at signing. Copy 1 keeps it, copy 2 is expected to hold it plus 1, and the live
    // contract plus 2.
    const double signedPrice = firstPrice();
    amend(no, "张伟");
    // The first amendment took the records along with copy 1, so copy 2, taken now, carries none.
    amend(no, "李娜");

    RecordingHistoryView view;
    ContractHistory rules(conn, view);
    // The number is passed with trailing spaces, and h.orderno must still equal the bare number.
    rules.open(no + "  ");
    ASSERT_TRUE(view.shown);
    const History& h = *view.shown;
    EXPECT_EQ(h.orderno, no);
    ASSERT_EQ(h.versions.size(), 2);
    EXPECT_EQ(h.versions[0].entry.info.archiveNo, 2) << "newest first";
    EXPECT_EQ(h.versions[0].entry.info.archivedBy, "李娜");
    EXPECT_TRUE(h.versions[0].signatures.isEmpty())
        << "the first amendment took the records with the first copy";
    EXPECT_EQ(h.versions[1].entry.info.archiveNo, 1);
    EXPECT_EQ(h.versions[1].entry.info.archivedBy, "张伟");
    EXPECT_TRUE(h.versions[1].entry.info.archived.isValid());
    EXPECT_EQ(h.versions[1].entry.signers.value(0), "M001");
    // The copy's own three signatures; only the manager's was recorded with a fingerprint.
    const QVector<ArchivedSignature>& carried = h.versions[1].signatures;
    ASSERT_EQ(carried.size(), 3) << signaturesText(carried).toStdString();
    EXPECT_EQ(carried[0].level, "depart_manager");
    EXPECT_EQ(carried[0].signer, "M001");
    EXPECT_TRUE(carried[0].hasFingerprint);
    EXPECT_TRUE(carried[0].matches) << "the copy holds what the manager signed";
    EXPECT_TRUE(carried[0].signedAt.isValid());
    EXPECT_EQ(carried[1].level, "checker");
    EXPECT_FALSE(carried[1].hasFingerprint);
    EXPECT_EQ(carried[2].level, "general_manager");
    EXPECT_EQ(carried[2].signer, "G001");
    EXPECT_FALSE(carried[2].hasFingerprint);
    EXPECT_FALSE(carried[2].signedAt.isValid()) << "signed before records were kept";
    EXPECT_EQ(signaturesText(carried).split('\n').size(), 3);
    // One text sums up the whole copy: the match of the recorded fingerprint first, then the
    // levels that came before the records, in their order.
    EXPECT_EQ(fingerprintCheck(carried).text,
              "内容指纹相符；财务审核、总经理签字早于内容指纹记录，无法核对");

    ASSERT_EQ(h.documents.size(), 2);
    EXPECT_EQ(h.documents[0].user, "李娜") << "newest first";
    EXPECT_EQ(h.documents[1].user, "张伟");
    EXPECT_EQ(h.documents[0].letter, "Z");
    EXPECT_TRUE(h.documents[1].created.isValid());
    // Rows follow the newest-first order, so row 1 is the older application, and -1 must clear the
    // text.
    rules.selectDocument(1);
    EXPECT_TRUE(view.documentText.startsWith("收购合同更改书")) << view.documentText.toStdString();
    EXPECT_TRUE(view.documentText.contains("申请人: 张伟"));
    rules.selectDocument(-1);
    EXPECT_TRUE(view.documentText.isEmpty()) << "no document selected, no text";

    // The older copy against the newer: the first raise; the newer against now: the second.
    const struct {
        int row;
        int before;
        std::optional<int> after;
        double oldPrice, newPrice;
    } pairs[] = {{1, 1, 2, signedPrice, signedPrice + 1},
                 {0, 2, std::nullopt, signedPrice + 1, signedPrice + 2}};
    // Row 1, copy 1, is compared with copy 2, and row 0, copy 2, with the live contract. Each must
    // show exactly one changed line whose first changed field is price, formatted the way
    // contract_diff::shown writes numbers.
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.row);
        view.comparisons.clear();
        rules.openVersion(p.row);
        ASSERT_EQ(view.comparisons.size(), 1);
        const Comparison& c = view.comparisons[0];
        EXPECT_EQ(c.beforeInfo.archiveNo, p.before);
        EXPECT_EQ(c.afterInfo ? std::optional<int>(c.afterInfo->archiveNo) : std::nullopt, p.after);
        ASSERT_EQ(c.difference.lines.size(), 1);
        ASSERT_GE(c.difference.lines[0].fields.size(), 1);
        const auto& price = c.difference.lines[0].fields[0];
        EXPECT_EQ(price.column, "price");
        EXPECT_EQ(price.before,
                  contract_diff::shown(contract_diff::Column::Kind::Number, p.oldPrice));
        EXPECT_EQ(price.after,
                  contract_diff::shown(contract_diff::Column::Kind::Number, p.newPrice));
    }
    view.comparisons.clear();
    // Row 2 lies past the two versions, so nothing may be shown.
    rules.openVersion(2);
    EXPECT_TRUE(view.comparisons.isEmpty());

    // The comparison command's: the contract now against its newest copy.
    const auto latest = compareWithLatest(conn, no);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->beforeInfo.archiveNo, 2);
    EXPECT_FALSE(latest->afterInfo);
    EXPECT_FALSE(compareWithLatest(conn, "PS101E26000001")) << "never amended";
}

// An archived copy's signatures are checked against the copy's own archive rows: a copy
// changed after it was archived no longer gives the fingerprint its signer's record holds,
// whatever part was changed, while another contract's untouched copy still does.
TEST_P(ContractHistoryOnEngines, AnArchivedCopyChangedSinceShowsItsFingerprintsNoLongerMatch) {
    // Each contract gets a depart_manager record with its current fingerprint and then one
    // amendment, which moves the record to copy 1.
    const QString tampered = "PS101E25000012", untouched = "PS101E25000010";
    for (const QString& no : {tampered, untouched}) {
        conn.run(
            "insert into contract_signature(orderno,level,signer,signed_at,fingerprint)"
            " select orderno,'depart_manager','M001',inputdate,contract_fingerprint(orderno)"
            " from ordera where rtrim(orderno)=:no",
            {{"no", no}});
        // Reset for each contract, because amend raises this line.
        firstLineId = conn.selectValue(
            "select id from orderb where rtrim(orderno)=:no order by sequence", {{"no", no}});
        amend(no, "张伟");
    }
    // Reads the history again on every call, so it sees the backup rows as they are at that
    // moment. A missing version or signature returns an empty FingerprintCheck, which fails the
    // startsWith checks without indexing past the end.
    const auto check = [&](const QString& no) {
        const History h = readHistory(conn, no);
        EXPECT_EQ(h.versions.size(), 1);
        if (h.versions.isEmpty() || h.versions[0].signatures.isEmpty()) return FingerprintCheck{};
        EXPECT_EQ(h.versions[0].signatures[0].level, "depart_manager");
        return fingerprintCheck(h.versions[0].signatures);
    };
    const QString match = "内容指纹相符";
    EXPECT_TRUE(check(tampered).text.startsWith(match)) << check(tampered).text.toStdString();
    // Every case changes copy 1 of one contract, expects the warning, then undoes the change. The
    // undo has to restore the data exactly, or the next case starts from a copy that is already
    // changed.
    const QVariantMap key{{"no", tampered}};
    const struct {
        const char* why;
        const char* change;
        const char* undo;
    } cases[] = {
        {"a line's price",
         "update backup_orderb set price=price+1 where rtrim(orderno)=:no and archive_no=1"
         " and sequence=(select min(sequence) from backup_orderb where rtrim(orderno)=:no)",
         "update backup_orderb set price=price-1 where rtrim(orderno)=:no and archive_no=1"
         " and sequence=(select min(sequence) from backup_orderb where rtrim(orderno)=:no)"},
        {"the header's total",
         "update backup_ordera set total_amount=total_amount+1"
         " where rtrim(orderno)=:no and archive_no=1",
         "update backup_ordera set total_amount=total_amount-1"
         " where rtrim(orderno)=:no and archive_no=1"},
        {"a line taken out of the copy",
         "update backup_orderb set archive_no=99 where rtrim(orderno)=:no and archive_no=1"
         " and sequence=(select max(sequence) from backup_orderb where rtrim(orderno)=:no)",
         "update backup_orderb set archive_no=1 where rtrim(orderno)=:no and archive_no=99"},
    };
    // The third case moves the line with the highest sequence to archive_no 99, so it drops out of
    // copy 1 without being deleted, and its undo moves it back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        conn.run(c.change, key);
        const FingerprintCheck changed = check(tampered);
        EXPECT_TRUE(changed.warning);
        EXPECT_EQ(changed.text, "警告：存档内容在签字后已被改动，与经理签字时的内容指纹不符！");
        const History h = readHistory(conn, tampered);
        if (!h.versions.isEmpty() && !h.versions[0].signatures.isEmpty())
            EXPECT_TRUE(signaturesText(h.versions[0].signatures).contains("内容指纹不符"));
        EXPECT_TRUE(check(untouched).text.startsWith(match)) << "another contract's copy";
        conn.run(c.undo, key);
        EXPECT_TRUE(check(tampered).text.startsWith(match)) << "undone, the copy matches again";
    }
}

// Checks fingerprintCheck alone, without a database. Only a recorded fingerprint that no longer
// matches gives a warning, naming its level even when other signatures match. A signature without
// a record gives the can't-check text, and no signatures give an empty text.
TEST(ContractHistoryFingerprints, AVersionSaysWhetherItsSignaturesStillMatch) {
    const auto sig = [](const char* level, bool recorded, bool matches) {
        ArchivedSignature s;
        s.level = level;
        s.signer = "M001";
        s.hasFingerprint = recorded;
        s.matches = matches;
        return s;
    };
    const struct {
        const char* why;
        QVector<ArchivedSignature> signatures;
        const char* text;
        bool warning;
    } cases[] = {
        {"a copy without signatures has nothing to check", {}, "", false},
        {"every recorded fingerprint matches",
         {sig("depart_manager", true, true), sig("general_manager", true, true)},
         "内容指纹相符",
         false},
        {"one broken fingerprint is a warning naming that signature, the others aside",
         {sig("depart_manager", true, true), sig("checker", false, false),
          sig("general_manager", true, false)},
         "警告：存档内容在签字后已被改动，与总经理签字时的内容指纹不符！",
         true},
        {"signatures older than the records cannot be checked",
         {sig("checker", false, false)},
         "财务审核早于内容指纹记录，无法核对",
         false},
    };
    for (const auto& c : cases) {
        const FingerprintCheck got = fingerprintCheck(c.signatures);
        EXPECT_EQ(got.text, QString::fromUtf8(c.text)) << c.why;
        EXPECT_EQ(got.warning, c.warning) << c.why;
    }
}

}  // namespace
