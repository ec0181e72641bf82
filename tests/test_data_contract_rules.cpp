// Writing a contract through the data module, on each engine, with a recording view in place
// of the main window: a new contract from its number to its save, the line rules, the totals
// at save, the finance check, abandon and delete.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>

#include "data/data_module.h"
#include "data/totals.h"
#include "host/startup.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/prompt/scripted_dialogs.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"
#include "support/demo_db.h"
#include "support/sign_on.h"
#include "support/worker_lines.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// Fixture for the contract-writing tests. Each TEST_P below runs once per engine listed by
// bothEngines, and the data module, view, dialogs and SQL helpers come from the base class.
class ContractRules : public test::ContractWritingOnEngines {
  protected:
    // Shows exactly one contract by making both ends of the header range the same number.
    // ASSERT_EQ inside a void helper returns only from the helper, so a failed show logs the
    // failure and the test carries on.
    void show(const QString& orderno) {
        dm.tbA.setRange({orderno}, {orderno});
        dm.tbA.applyRange();
        ASSERT_EQ(dm.tbA.recordCount(), 1) << orderno.toStdString();
    }
    // Counts one contract's rows in the given table. The table name is pasted into the SQL, while
    // the number is bound as a parameter. rtrim lets a padded stored number match the trimmed one.
    int count(const QString& table, const QString& orderno) {
        return scalar(QStringLiteral("select count(*) from %1 where rtrim(orderno)=?").arg(table),
                      {orderno})
            .toInt();
    }
    // Reads a column of the current header record as text.
    QString a(const char* column) { return dm.tbA.field(QLatin1String(column)).text(); }
    // Types one line as the line panel would: a new line, its values, posted.
    void typeLine(const QString& goodno, const QVariant& quantity, const QVariant& price,
                  const QString& kind = QStringLiteral("Y")) {
        // Kind "Y" makes the line amount quantity times price, and "N" makes it the price alone,
        // as the StoredLineAmount cases show (5 and 100 give 500 or 100). The drawback rate is
        // always 13.
        dm.TbB.insert();
        dm.TbB.setValue(QStringLiteral("goodno"), goodno);
        dm.TbB.setValue(QStringLiteral("IsPrint_quantity"), kind);
        dm.TbB.setValue(QStringLiteral("quantity"), quantity);
        dm.TbB.setValue(QStringLiteral("price"), price);
        dm.TbB.setValue(QStringLiteral("drawback_rate"), 13);
        dm.TbB.post();
    }
};

// GetParam in each test returns the engine of the run, which NumberTakenDuringTheSave uses to
// choose its trigger syntax.
INSTANTIATE_TEST_SUITE_P(Engines, ContractRules, test::bothEngines());

TEST_P(ContractRules, NewContractFromNumberToSave) {
    // Inserting a header draws a number into pending_orderno and reserves it in
    // orderno_inuse_table, which is checked just below.
    dm.tbA.insert();
    const QString drawn = dm.pending_orderno;
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_EQ(count(QStringLiteral("orderno_inuse_table"), drawn), 1) << "reserved";
    EXPECT_TRUE(view.keyEditable);
    EXPECT_EQ(view.contractPageShown, 1);
    EXPECT_EQ(a("orderno"), drawn);
    EXPECT_EQ(a("inputer"), QStringLiteral("S101"));
    EXPECT_EQ(a("saler"), QStringLiteral("S101"));
    EXPECT_EQ(a("depart"), QStringLiteral("01"));
    EXPECT_EQ(a("complete"), QStringLiteral("0"));
    EXPECT_EQ(dm.tbA.field(QStringLiteral("backup_n")).asString().left(1), QStringLiteral(" "));
    EXPECT_FALSE(dm.tbA.field(QStringLiteral("inputdate")).isNull());
    EXPECT_TRUE(mainState().input_enabled) << "a new contract of one's own is open";

    // The export contract's kind letter becomes character 6; its particulars are copied.
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-J0002"));
    // The drawn number keeps all its characters except index 5, which takes the letter that
    // follows "26HF-" in numc. For example, PS101E26000001 would become PS101J26000001.
    const QString number = drawn.left(5) + QLatin1Char('J') + drawn.mid(6);
    EXPECT_EQ(a("orderno"), number);
    EXPECT_EQ(a("trade_method"), QStringLiteral("G"));
    EXPECT_EQ(a("IsDrawback"), QStringLiteral("Y"));
    EXPECT_FALSE(a("telephone").isEmpty());

    // The demo's purchase contracts cover that export contract already: the question is
    // answered yes, as a buyer buying more on purpose would.
    for (int i = 0; i < 2; ++i) dialogs.answerConfirm(true);
    // This is the first line of the contract, so it gets sequence 10. Its amount is 10 × 5.0 = 50
    // because the kind is per unit.
    typeLine(QStringLiteral("HF26-201"), 10, 5.0);
    EXPECT_EQ(dm.TbB.field(QStringLiteral("sequence")).asInteger(), 10);
    EXPECT_EQ(dm.TbB.field(QStringLiteral("chinese_description")).asString().left(1),
              QStringLiteral(" "));
    EXPECT_DOUBLE_EQ(dm.TbB.field(QStringLiteral("amount")).asFloat(), 50.0);
    // The first line's description is changed here so that the second line can be seen to inherit
    // it.
    dm.TbB.edit();
    dm.TbB.setValue(QStringLiteral("chinese_description"), QStringLiteral("防寒外衣"));
    dm.TbB.post();
    // A lump-sum line gets sequence 20, ten past the line before it, and its amount is the price
    // 9000.
    typeLine(QStringLiteral("HF26-202"), 1, 9000.0, QStringLiteral("N"));
    EXPECT_EQ(dm.TbB.field(QStringLiteral("sequence")).asInteger(), 20);
    EXPECT_EQ(dm.TbB.field(QStringLiteral("chinese_description")).text(),
              QStringLiteral("防寒外衣"));
    EXPECT_EQ(view.priceCaption, QStringLiteral("购买金额"));
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")).size(), 2) << "one question a line";

    // Posting the header writes the header and both lines, and gives the reservation back.
    dm.tbA.post();
    EXPECT_FALSE(dm.tbA.editing());
    EXPECT_EQ(count(QStringLiteral("ordera"), number), 1);
    EXPECT_EQ(count(QStringLiteral("orderb"), number), 2);
    EXPECT_EQ(count(QStringLiteral("orderno_inuse_table"), drawn), 0) << "released";
    // The saved total is 50 from the per-unit line plus 9000 from the lump sum.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("select total_amount from ordera where rtrim(orderno)=?"), {number})
            .toDouble(),
        9050.0);
    // The stored key is padded, so it is trimmed before being compared with the new number.
    EXPECT_EQ(gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()), number)
        << "the key list was rebuilt and shows the new contract";
    EXPECT_EQ(a("orderno"), number);
    EXPECT_EQ(dm.TbB.recordCount(), 2);
    // After the save, the lines cursor rests on the last line typed, sequence 20.
    EXPECT_EQ(dm.TbB.field(QStringLiteral("sequence")).asInteger(), 20) << "back on the saved line";
    EXPECT_FALSE(view.keyEditable);
    EXPECT_EQ(mainState().new_contract_pending, 0);
}

// Abandoning an insert must leave the header count as it was and must release the reserved number.
TEST_P(ContractRules, AbandonedNewContractLeavesNothingBehind) {
    const int before = scalar(QStringLiteral("select count(*) from ordera")).toInt();
    dm.tbA.insert();
    const QString drawn = dm.pending_orderno;
    dm.tbA.cancel();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ordera")).toInt(), before);
    EXPECT_EQ(count(QStringLiteral("orderno_inuse_table"), drawn), 0);
    EXPECT_FALSE(view.keyEditable);
    EXPECT_EQ(mainState().new_contract_pending, 0);
    // Cancelling returns the header dataset to the single contract it showed before the insert.
    EXPECT_EQ(dm.tbA.recordCount(), 1) << "the contract shown before is back";
}

// The number ledger tells a number given back from one never drawn: the release keeps a record
// of the reservation, written with its removal, unless a contract holds the number.
TEST_P(ContractRules, ANumberGivenBackWithoutAContractIsRecordedOnce) {
    dm.tbA.insert();
    const QString abandoned = dm.pending_orderno;
    // The reservation row records which host drew the number.
    EXPECT_EQ(scalar(QStringLiteral("select host from orderno_inuse_table where rtrim(orderno)=?"),
                     {abandoned})
                  .toString(),
              QStringLiteral("WORKSTATION-0"))
        << "the reservation names the workstation";
    dm.tbA.cancel();
    EXPECT_EQ(count(QStringLiteral("orderno_inuse_table"), abandoned), 0);
    // The release record carries the user, the host, and issue and release times. The release time
    // is never earlier than the issue time.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from orderno_released where rtrim(orderno)=? "
                                    "and rtrim(user_code)='S101' and host='WORKSTATION-0' "
                                    "and issued is not null and released>=issued"),
                     {abandoned})
                  .toInt(),
              1);

    // Saved under its export contract's letter: the reservation goes, and no record says the
    // number was given back.
    dm.tbA.insert();
    // The second number is saved under a kind letter rather than abandoned. The overall count
    // staying at 1 shows that only the first number produced a release record.
    const QString drawn = dm.pending_orderno;
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-J0002"));
    dm.tbA.post();
    ASSERT_FALSE(dm.tbA.editing());
    EXPECT_EQ(count(QStringLiteral("orderno_inuse_table"), drawn), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from orderno_released")).toInt(), 1);
    // Giving back again (an abandoned edit after the save) records nothing more.
    dm.tbA.edit();
    dm.tbA.cancel();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from orderno_released")).toInt(), 1);
}

// Queuing a "no" answer makes insert abort. The open edit, its typed sign_site and the reservation
// count all stay as they were, so no number was drawn.
TEST_P(ContractRules, NewContractDuringAnEditAsksAndCancelKeepsTheEdit) {
    show(QStringLiteral("PS101E26000001"));
    dm.tbA.edit();
    dm.tbA.setValue(QStringLiteral("sign_site"), QStringLiteral("宁波"));
    const int reserved = scalar(QStringLiteral("select count(*) from orderno_inuse_table")).toInt();
    dialogs.answerConfirm(false);
    EXPECT_THROW(dm.tbA.insert(), db::AbortError);
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("要保存已有的操作吗？")});
    EXPECT_EQ(dm.tbA.state(), db::Dataset::Edit);
    EXPECT_EQ(a("sign_site"), QStringLiteral("宁波"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from orderno_inuse_table")).toInt(), reserved);
    // Drops the test's edit so that no edit is left open.
    dm.tbA.cancel();
}

// For a contract already saved, a new numc copies the export contract's particulars, such as
// trade_method, but leaves the number alone.
TEST_P(ContractRules, AnotherExportContractForASavedContractKeepsTheNumber) {
    show(QStringLiteral("PS101E26000001"));
    dm.tbA.edit();
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-J0002"));
    EXPECT_EQ(a("orderno"), QStringLiteral("PS101E26000001"));
    EXPECT_EQ(a("trade_method"), QStringLiteral("G"));
    dm.tbA.cancel();
}

// An unchanged save first stores the contract. The update then marks it checked, with the signed
// amount and supplier equal to the current ones.
TEST_P(ContractRules, FinanceCheckSurvivesAnUnchangedSaveAndGoesWithAChange) {
    const QString no = QStringLiteral("PS101E26000001");
    show(no);
    // The check as the checker leaves it: the amount and supplier signed for.
    dm.tbA.edit();
    dm.tbA.post();
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set sign_checker='F001', total_amount_sign=total_amount, "
                       "supplier_sign=supplier where rtrim(orderno)='%1'")
            .arg(no));
    // Moving to another contract and back rereads the header, so the record reflects the signature
    // written behind the module's back.
    show(QStringLiteral("PS101E26000002"));
    show(no);

    // Saving with nothing changed keeps sign_checker, because the signed amount and supplier still
    // match.
    dm.tbA.edit();
    dm.tbA.post();
    EXPECT_EQ(a("sign_checker"), QStringLiteral("F001")) << "unchanged contract keeps the check";

    // Adding 0.01 to the first line's price changes the total at save. This clears sign_checker
    // both in the record and in the stored row.
    dm.TbB.first();
    dm.TbB.edit();
    dm.TbB.setValue(QStringLiteral("price"),
                    dm.TbB.field(QStringLiteral("price")).asFloat() + 0.01);
    dm.tbA.post();
    EXPECT_TRUE(dm.tbA.field(QStringLiteral("sign_checker")).isNull()) << "one fen withdraws it";
    EXPECT_TRUE(
        scalar(QStringLiteral("select sign_checker from ordera where rtrim(orderno)=?"), {no})
            .isNull());
}

// Same setup as the finance check above, but here only the supplier changes, away from the signed
// one.
TEST_P(ContractRules, SupplierChangeWithdrawsTheFinanceCheck) {
    const QString no = QStringLiteral("PS101E26000001");
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set sign_checker='F001', total_amount_sign=total_amount, "
                       "supplier_sign=supplier where rtrim(orderno)='%1'")
            .arg(no));
    show(QStringLiteral("PS101E26000002"));
    show(no);
    dm.tbA.edit();
    dm.tbA.setValue(QStringLiteral("supplier"), QStringLiteral("F0002"));
    dm.tbA.post();
    EXPECT_TRUE(dm.tbA.field(QStringLiteral("sign_checker")).isNull());
}

// A line inserted but left without a goods number blocks the header save. Both the header edit and
// the line insert stay open for the user to complete.
TEST_P(ContractRules, HeaderSaveRefusesAPendingLineWithoutGoodsNumber) {
    show(QStringLiteral("PS101E26000001"));
    dm.TbB.insert();
    try {
        dm.tbA.post();
        ADD_FAILURE() << "saved";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'goodno' must have a value"));
    }
    EXPECT_TRUE(dm.tbA.editing());
    EXPECT_EQ(dm.TbB.state(), db::Dataset::Insert);
    dm.tbA.cancel();
}

TEST_P(ContractRules, NewLineNumbersFollowTheCurrentLineOrTheLast) {
    show(QStringLiteral("PS101E26000001"));
    ASSERT_EQ(dm.TbB.recordCount(), 3);
    const struct {
        bool bottom;
        int sequence;
        const char* why;
    } cases[] = {
        {false, 20, "after the current line 10"},
        {true, 40, "added at the end: after the last line 30"},
    };
    for (const auto& c : cases) {
        view.bottom = c.bottom;
        dm.TbB.first();
        dm.TbB.insert();
        EXPECT_EQ(dm.TbB.field(QStringLiteral("sequence")).asInteger(), c.sequence) << c.why;
        dm.TbB.cancel();
    }
    dm.tbA.cancel();
}

// This header has no numc yet. The earlier messages are cleared so the list compared below holds
// only the refusal from the line insert.
TEST_P(ContractRules, LineBeforeTheExportContractIsRefused) {
    dm.tbA.insert();
    dialogs.messages.clear();
    EXPECT_THROW(dm.TbB.insert(), db::AbortError);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请先输入合同号！")});
    // Besides the message, the refusal asks the view once to show the header so the number can be
    // entered.
    EXPECT_EQ(view.headerShownForNumber, 1);
    EXPECT_EQ(dm.TbB.recordCount(), 0);
    dm.tbA.cancel();
}

// Removing a line saves the whole contract, including the pending header edit. The header
// therefore leaves edit, and the stored sign_site changes.
TEST_P(ContractRules, DeletingALineSavesTheWholeContract) {
    const QString no = QStringLiteral("PS101E26000001");
    show(no);
    dm.tbA.edit();
    dm.tbA.setValue(QStringLiteral("sign_site"), QStringLiteral("绍兴"));
    dm.TbB.last();
    dm.TbB.remove();
    EXPECT_FALSE(dm.tbA.editing());
    EXPECT_EQ(count(QStringLiteral("orderb"), no), 2);
    EXPECT_EQ(scalar(QStringLiteral("select sign_site from ordera where rtrim(orderno)=?"), {no})
                  .toString()
                  .trimmed(),
              QStringLiteral("绍兴"));
}

// Delete is refused with a message while the contract has lines, and no question is asked in that
// case.
TEST_P(ContractRules, DeleteRefusesAContractWithLinesAndAsksForAnEmptyOne) {
    show(QStringLiteral("PS101E26000001"));
    EXPECT_THROW(dm.tbA.remove(), db::AbortError);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请先将货号删空,再删除合同！")});

    // A contract without lines: saved, then deleted after the question.
    dm.tbA.insert();
    // A contract with numc but no lines is saved so that the delete path for an empty contract can
    // be reached.
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0001"));
    dm.tbA.post();
    const QString no = a("orderno");
    ASSERT_EQ(count(QStringLiteral("ordera"), no), 1);
    // A "no" answer aborts the delete and keeps the row. The following "yes" answer lets the
    // second remove go through.
    dialogs.answerConfirm(false);
    EXPECT_THROW(dm.tbA.remove(), db::AbortError);
    EXPECT_EQ(count(QStringLiteral("ordera"), no), 1);
    dialogs.answerConfirm(true);
    dm.tbA.remove();
    EXPECT_EQ(count(QStringLiteral("ordera"), no), 0);
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")).last(), QStringLiteral("删除当前的合同？"));
    // After the delete, the header shows the first entry of the key list, at record number 0.
    EXPECT_EQ(a("orderno"), gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()));
    EXPECT_EQ(dm.qrKey.recNo(), 0) << "the first contract of the key list is shown";
}

TEST_P(ContractRules, ZeroTaxFactorRefusesTheSaveAndKeepsTheEdit) {
    // incr_tax_rate is the factor that computeTotals divides by. Setting it to 0 and reopening
    // qrParameter makes the module read the new value.
    sql(QStringLiteral("pubdict"),
        QStringLiteral("update running_parameter set value='0' where rtrim(code)='incr_tax_rate'"));
    dm.qrParameter.close();
    dm.qrParameter.open();
    show(QStringLiteral("PS101E26000001"));
    const double total = a("total_amount").toDouble();
    dm.tbA.edit();
    dm.tbA.setValue(QStringLiteral("sign_site"), QStringLiteral("宁波"));
    // With a zero factor the save throws, the edit stays open, and total_amount keeps its earlier
    // value. This matches ZeroFactorRefusesAndIsAskedOncePerLine.
    EXPECT_THROW(dm.tbA.post(), db::DbError);
    EXPECT_TRUE(dm.tbA.editing());
    EXPECT_DOUBLE_EQ(a("total_amount").toDouble(), total);
    dm.tbA.cancel();
}

TEST_P(ContractRules, TypedNumberThatExistsIsRefusedAndTheEditStays) {
    dm.tbA.insert();
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0001"));
    // Typing a number that another contract already holds is refused at save. Exactly one row with
    // that number remains, and the insert stays open.
    dm.tbA.setValue(QStringLiteral("orderno"), QStringLiteral("PS101E26000002"));
    try {
        dm.tbA.post();
        ADD_FAILURE() << "saved";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("合同号已存在：PS101E26000002"));
    }
    EXPECT_EQ(dm.tbA.state(), db::Dataset::Insert);
    EXPECT_EQ(count(QStringLiteral("ordera"), QStringLiteral("PS101E26000002")), 1);
    dm.tbA.cancel();
}

// Another workstation (a process of its own) has drawn a number and not saved yet: typing
// that number, whatever its kind letter, is refused at once and not later at the other's save.
TEST_P(ContractRules, TypedNumberAnotherWorkstationHoldsIsRefusedUntilItIsGiven) {
    // A separate worker process holds a reservation. Merged channels let lineFrom read its output
    // and error text as one stream, waiting up to 30000 ms.
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(CORVANE_APPROVAL_WORKER,
                {"reserve", demo().server(), demo().user(), demo().dbName("ctr_current"),
                 demo().dbName("ctr_history"), demo().dbName("pubdict"), demo().dbName("miskernel"),
                 "RESERVE", "author"});
    const QString line = test::lineFrom(other, 30000);
    ASSERT_TRUE(line.startsWith("reserved ")) << line.toStdString();
    // The worker's first line is "reserved " followed by the number. mid(9) drops those nine
    // characters.
    const QString held = line.mid(9);

    dm.tbA.insert();
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0001"));
    // The letter at index 5 is swapped to E, so the refusal covers the held number under any kind
    // letter.
    const QString typed = held.left(5) + QLatin1Char('E') + held.mid(6);
    dm.tbA.setValue(QStringLiteral("orderno"), typed);
    try {
        dm.tbA.post();
        ADD_FAILURE() << "saved a number another workstation holds";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("合同号已被其他用户预留：") + typed);
    }
    EXPECT_EQ(dm.tbA.state(), db::Dataset::Insert) << "the user may type another";
    EXPECT_EQ(count(QStringLiteral("ordera"), typed), 0);

    // "go" tells the worker to give its number back. Once it reports "released" and exits, the
    // same post succeeds.
    other.write("go\n");
    EXPECT_EQ(test::lineFrom(other, 30000), QStringLiteral("released"));
    ASSERT_TRUE(other.waitForFinished(30000));
    dm.tbA.post();
    EXPECT_EQ(count(QStringLiteral("ordera"), typed), 1) << "free again once given back";
}

// Another workstation saves a contract under the typed number after this save found it free:
// the server's unique index refuses the header, and the user is told the number is taken, as
// when the module finds it first; nothing is written and the new contract stays being entered.
TEST_P(ContractRules, NumberTakenDuringTheSaveIsToldAsTakenAndTheEditStays) {
    dm.tbA.insert();
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0001"));
    const QString number = a("orderno");
    // The other contract goes in with this one's first line, past the module's own check.
    if (GetParam() == db::Engine::Sqlite) {
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("create trigger take_number after insert on orderb "
                           "when rtrim(new.orderno) = '%1' begin "
                           "insert into ordera (orderno, numc) values (new.orderno, 'X'); end")
                .arg(number));
    } else {
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("create function take_number() returns trigger language plpgsql as "
                           "$$ begin insert into ordera (orderno, numc) values (new.orderno, "
                           "'X'); return new; end $$"));
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("create trigger take_number after insert on orderb for each row "
                           "when (rtrim(new.orderno) = '%1') execute function take_number()")
                .arg(number));
    }
    // The line whose insert fires the trigger is typed before the save.
    typeLine(QStringLiteral("HF26-201"), 10, 5.0);
    try {
        dm.tbA.post();
        ADD_FAILURE() << "saved";
    } catch (const db::DbError& e) {
        // The unique-index failure is reported in the same words as the module's own check. The
        // engine's text goes into detail instead of into the message.
        EXPECT_EQ(e.message(), QStringLiteral("合同号已存在：") + number);
        EXPECT_FALSE(e.detail().isEmpty()) << "the engine's text is kept apart";
    }
    EXPECT_TRUE(dm.tbA.editing()) << "the user can save again or abandon";
    EXPECT_TRUE(view.keyEditable);
    // The line stays cached for a second save attempt. Its count of 0 shows that nothing from the
    // failed save was kept.
    EXPECT_TRUE(dm.TbB.updatesPending());
    EXPECT_EQ(count(QStringLiteral("orderb"), number), 0);
    dm.tbA.cancel();
}

// A number no amount or total can hold: the line's value is refused naming the field, the
// line stays in edit with the value it had; totals past the range refuse the save. Nothing
// is written either way.
TEST_P(ContractRules, NumbersPastTheRangeAreRefusedNamingTheField) {
    const QString no = QStringLiteral("PS101E26000001");
    show(no);
    const QString stored =
        QStringLiteral("select sum(quantity) from orderb where rtrim(orderno)=?");
    // The stored quantity sum is read before the attempts so that the end of the test can show
    // nothing was written.
    const double before = scalar(stored, {no}).toDouble();
    const struct {
        const char* field;
        const char* other;  // set first, so that the product overflows
        QVariant otherValue;
        const char* message;
    } cases[] = {
        {"quantity", "price", 5.0, "数量超出范围，请重新输入！"},
        {"price", "quantity", 10.0, "单价超出范围，请重新输入！"},
    };
    // Each case edits the first line and sets the other factor before the field under test. 1e308
    // × 5 or × 10 then goes past the largest double and is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        dm.TbB.first();
        dm.TbB.edit();
        // The demo's HF26-101 is bought already: the quantity set in each case is asked about
        // first (and taken), then the product is refused.
        dialogs.answerConfirm(true);
        dm.TbB.setValue(QLatin1String(c.other), c.otherValue);
        dm.TbB.setValue(QStringLiteral("IsPrint_quantity"), QStringLiteral("Y"));
        // The field's value and the amount are taken before the refused set, so the test can check
        // that both are unchanged.
        const QVariant had = dm.TbB.value(QLatin1String(c.field));
        const QVariant amount = dm.TbB.value(QStringLiteral("amount"));
        try {
            dm.TbB.setValue(QLatin1String(c.field), 1e308);
            ADD_FAILURE() << "taken";
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(dm.TbB.state(), db::Dataset::Edit);
        EXPECT_EQ(dm.TbB.value(QLatin1String(c.field)), had) << "the value typed is not taken";
        EXPECT_EQ(dm.TbB.value(QStringLiteral("amount")), amount);
        dm.TbB.cancel();
    }

    // Each line holds, their sum does not.
    for (int i = 0; i < 2; ++i) typeLine(QStringLiteral("HF26-20%1").arg(i), 1e308, 1.0);
    try {
        dm.tbA.post();
        ADD_FAILURE() << "saved";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("合计数量超出范围，合同没有存盘！"));
    }
    EXPECT_TRUE(dm.tbA.editing());
    // The stored lines keep their earlier quantity sum, so nothing from the refused save was
    // written.
    EXPECT_EQ(scalar(stored, {no}).toDouble(), before);
    dm.tbA.cancel();
}

TEST_P(ContractRules, ChangedElsewhereTheSaveFailsAndEverythingStaysPending) {
    const QString no = QStringLiteral("PS101E26000001");
    show(no);
    dm.tbA.edit();
    dm.tbA.setValue(QStringLiteral("sign_site"), QStringLiteral("宁波"));
    // Another workstation changes the same contract meanwhile.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set telephone='0574-1' where rtrim(orderno)='%1'").arg(no));
    try {
        dm.tbA.post();
        ADD_FAILURE() << "saved over the other change";
    } catch (const db::ConflictError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("该合同已被其他用户修改，请放弃后重新读取再改。"));
    }
    EXPECT_TRUE(dm.tbA.editing()) << "the user can save again or abandon";
    EXPECT_EQ(a("sign_site"), QStringLiteral("宁波"));
    EXPECT_FALSE(dm.saveOrDiscardGuard()) << "nobody leaves the contract with it pending";
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请存盘或放弃存盘后再执行该操作!")});
    // Cancelling rereads the stored row, so the other workstation's telephone appears and the
    // guard lets the user leave.
    dm.tbA.cancel();
    EXPECT_EQ(a("telephone"), QStringLiteral("0574-1")) << "abandon shows the stored state";
    EXPECT_TRUE(dm.saveOrDiscardGuard());
}

TEST_P(ContractRules, LineOnlyChangeIsNotWrittenIntoAContractSignedMeanwhile) {
    const QString no = QStringLiteral("PS101E26000001");
    show(no);
    dm.TbB.first();
    const QString before = dm.TbB.field(QStringLiteral("chinese_description")).text();
    dm.TbB.edit();
    dm.TbB.setValue(QStringLiteral("chinese_description"), QStringLiteral("改过的品名"));
    // Posting the line only caches it, and the header is never put in edit. The later header post
    // is what writes it.
    dm.TbB.post();
    // A manager signs it on another workstation before this one saves.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set sign_depart_manager='M001' where rtrim(orderno)='%1'")
            .arg(no));
    // A signature written elsewhere counts as a conflict for a line-only save. The stored
    // description keeps its old value.
    EXPECT_THROW(dm.tbA.post(), db::ConflictError);
    EXPECT_EQ(scalar(QStringLiteral("select chinese_description from orderb where "
                                    "rtrim(orderno)=? and sequence=10"),
                     {no})
                  .toString()
                  .trimmed(),
              before);
    // The cached line update survives the refused save and is dropped only by cancelling the
    // header.
    EXPECT_TRUE(dm.TbB.updatesPending());
    dm.tbA.cancel();
    EXPECT_FALSE(dm.TbB.updatesPending());
}

// ---- totals and amounts, as plain functions ----

constexpr double kFactor = 1.17;

// lines lists each line's quantity, price, drawback rate and kind. expected holds the quantity,
// amount and drawback totals, and why labels the failures.
struct TotalsCase {
    QList<TotalsLine> lines;
    const char* trade;
    const char* drawback;
    Totals expected;
    const char* why;
};

// The totals' cases, which the per-line figures must add up to as well.
const QList<TotalsCase>& totalsCases() {
    // A line that earns a drawback adds rate × amount / factor / 100. For example, 13 × 50 / 1.17
    // / 100 is about 5.5556. Trade method B and IsDrawback N earn nothing, while A, G and a blank
    // IsDrawback earn. The static list is built on first call and shared by both tests.
    const double f = kFactor;
    static const QList<TotalsCase> cases = {
        {{}, "A", "Y", {0, 0, 0}, "no lines: all three 0"},
        {{{10, 5.0, 13, "Y"}}, "A", "Y", {10, 50, 13 * 50.0 / f / 100}, "per unit, unrounded"},
        {{{10, 5.0, 13, "y"}}, "A", "Y", {10, 50, 13 * 50.0 / f / 100}, "per unit in lower case"},
        {{{10, 5.0, 13, "N"}}, "A", "Y", {10, 5, 13 * 5.0 / f / 100}, "lump sum: the price"},
        {{{QVariant(), 5.0, 13, "N"}},
         "A",
         "Y",
         {0, 5, 13 * 5.0 / f / 100},
         "lump sum without quantity still counts its price"},
        {{{10, 5.0, 13, "Y"}}, "B", "Y", {10, 50, 0}, "trade method B earns no drawback"},
        {{{10, 5.0, 13, "Y"}}, "G", "Y", {10, 50, 13 * 50.0 / f / 100}, "trade method G does"},
        {{{10, 5.0, 13, "Y"}}, "A", "N", {10, 50, 0}, "IsDrawback N earns none"},
        {{{10, 5.0, 13, "Y"}}, "A", "", {10, 50, 13 * 50.0 / f / 100}, "blank IsDrawback earns"},
        {{{10, 5.0, QVariant(), "Y"}, {2, QVariant(), 13, "Y"}},
         "A",
         "Y",
         {12, 50, 0},
         "null numbers count as 0"},
        {{{10, 5.0, 13, "Y"}, {1, 9000.0, 17, "N"}, {3, 2.5, 9, "y"}},
         "A",
         "Y",
         {14, 9057.5, (13 * 50.0 / f / 100 + 17 * 9000.0 / f / 100) + 9 * 7.5 / f / 100},
         "lines of every kind and rate, summed in order"},
        {{{10, 5.0, 13, "Y"}, {1, 9000.0, 17, "N"}}, "B", "N", {11, 9050, 0}, "none earned"},
    };
    return cases;
}

// t starts at -1 in every field, so a total that computeTotals left unset would fail the
// comparison. The factor is passed as a callable.
Totals totalsOf(const TotalsCase& c) {
    Totals t{-1, -1, -1};
    EXPECT_TRUE(computeTotals(
        c.lines, [] { return kFactor; }, QString::fromLatin1(c.trade),
        QString::fromLatin1(c.drawback), t))
        << c.why;
    return t;
}

TEST(ContractTotals, TableOfLines) {
    for (const TotalsCase& c : totalsCases()) {
        const Totals t = totalsOf(c);
        EXPECT_DOUBLE_EQ(t.quantity, c.expected.quantity) << c.why;
        EXPECT_DOUBLE_EQ(t.amount, c.expected.amount) << c.why;
        EXPECT_DOUBLE_EQ(t.drawback, c.expected.drawback) << c.why;
    }
}

// The lines grid shows each line's drawback and net cost: together they make the totals.
TEST(ContractTotals, EachLinesDrawbackAndNetCostAddUpToTheTotals) {
    // The per-line drawbacks must equal the totals' drawback exactly, not merely to a tolerance.
    // Each line's net is its amount less its drawback.
    for (const TotalsCase& c : totalsCases()) {
        const Totals t = totalsOf(c);
        const bool earns =
            earnsDrawback(QString::fromLatin1(c.trade), QString::fromLatin1(c.drawback));
        double drawback = 0, net = 0;
        for (const TotalsLine& line : c.lines) {
            const LineCost cost = lineCost(line, kFactor, earns);
            EXPECT_DOUBLE_EQ(cost.net, lineAmount(line) - cost.drawback) << c.why;
            drawback += cost.drawback;
            net += cost.net;
        }
        // EXPECT_EQ rather than DOUBLE_EQ holds only if the lines are added in the same order as
        // computeTotals adds them.
        EXPECT_EQ(drawback, t.drawback) << c.why << ": the very sum the totals make";
        EXPECT_DOUBLE_EQ(net, t.amount - t.drawback) << c.why;
    }
}

TEST(ContractTotals, ZeroFactorRefusesAndIsAskedOncePerLine) {
    int asked = 0;
    Totals t{1, 2, 3};
    // The factor callable returns 0 here. computeTotals then returns false and leaves t as it was,
    // so amount is still 2.
    EXPECT_FALSE(computeTotals(
        {{1, 1.0, 13, "Y"}}, [&] { return ++asked, 0.0; }, "A", "Y", t));
    EXPECT_DOUBLE_EQ(t.amount, 2) << "left untouched";
    asked = 0;
    // The callable is invoked once per line, so three lines make three calls. With no lines it is
    // never called, and even a zero factor succeeds.
    EXPECT_TRUE(computeTotals(
        {{1, 1.0, 13, "Y"}, {1, 1.0, 13, "Y"}, {1, 1.0, 13, "Y"}}, [&] { return ++asked, 1.17; },
        "A", "Y", t));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(computeTotals(
        {}, [&] { return 0.0; }, "A", "Y", t))
        << "no lines ask nothing";
}

TEST(ContractTotals, StoredLineAmount) {
    const struct {
        QVariant quantity, price;
        const char* kind;
        QVariant expected;
    } cases[] = {
        {5, 100.0, "N", 100.0},           {5, 100.0, "Y", 500.0},
        {5, 100.0, "y", 500.0},           {QVariant(), 100.0, "Y", QVariant()},
        {5, QVariant(), "N", QVariant()},
    };
    for (const auto& c : cases) {
        const QVariant got = storedLineAmount(c.quantity, c.price, QString::fromLatin1(c.kind));
        // Nullness is compared first, and the value only when both sides have one.
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.kind;
        if (!got.isNull()) {
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.kind;
        }
    }
}

}  // namespace
