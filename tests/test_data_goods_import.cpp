// Goods taken over from the export contract, on each engine, with a recording view in place
// of the main window: one line at a time, all at once, prices read again; the standard
// notes; the calendar's texts and month moves.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <cstring>

#include "data/calendar_dates.h"
#include "data/data_module.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;
using namespace corvane::state;

namespace {

// S101's own open purchase contract in the demo library. purchase points it at an export contract
// and refills its lines for each case.
const QString kOwn = QStringLiteral("PS101E26000001");

// One contractb line of an export contract. Description and buy price are QVariant so a case can
// store null, and perUnit is written to Isprint_quantity.
struct ExportLine {
    QString goodno;
    QVariant description;
    double quantity;
    QVariant buyPrice;
    QString perUnit;
    int sequence;
    QString comments;
};

// Runs on each engine that bothEngines gives. exec and scalar run SQL against the library, and
// view.bottom chooses where a double-clicked line is numbered.
class GoodsImport : public test::ContractWritingOnEngines {
  protected:
    // Writes the export header and lines directly. Every line gets the same unit, HS code and
    // drawback rate, so only the fields of ExportLine vary between cases; the header's
    // isprint_goodno is N.
    void exportContract(const QString& numc, const QList<ExportLine>& lines) {
        exec(QStringLiteral("insert into contracta (numc, saler, depart, trade_method, "
                            "isdrawback, isprint_goodno) values (?, 'S101', '01', 'A', 'Y', 'N')"),
             {numc});
        for (const ExportLine& l : lines)
            exec(QStringLiteral("insert into contractb (numc, goodno, chinese_description, "
                                "quantity, unit, buy_price, hscode, drawback_rate, "
                                "Isprint_quantity, sequence, comments) "
                                "values (?, ?, ?, ?, 'PCS', ?, '6203423000', 13, ?, ?, ?)"),
                 {numc, l.goodno, l.description, l.quantity, l.buyPrice, l.perUnit, l.sequence,
                  l.comments});
    }
    // S101's own open contract, on export contract numc, with these lines (goods number and
    // sequence), shown.
    void purchase(const QString& numc, const QList<QPair<QString, int>>& lines) {
        // The header is pointed at numc and its stored lines are deleted before the new ones go
        // in, so each case starts from exactly the given lines. Each inserted line has quantity 1,
        // price 7, amount 7 and a fixed old description.
        exec(QStringLiteral("update ordera set numc=? where rtrim(orderno)=?"), {numc, kOwn});
        exec(QStringLiteral("delete from orderb where rtrim(orderno)=?"), {kOwn});
        for (const auto& [goodno, sequence] : lines)
            exec(QStringLiteral("insert into orderb (orderno, goodno, sequence, quantity, price, "
                                "amount, IsPrint_quantity, chinese_description) "
                                "select orderno, ?, ?, 1, 7, 7, 'Y', '旧品名' from ordera "
                                "where rtrim(orderno)=?"),
                 {goodno, sequence, kOwn});
        show(kOwn);
    }
    void show(const QString& orderno) {
        // By way of another contract, so that the lines are read again.
        const QString other = QStringLiteral("PS101E26000004");
        // Ranging to another contract first and then back makes tbA really change record, rather
        // than staying on the same one.
        dm.tbA.setRange({other}, {other});
        dm.tbA.applyRange();
        dm.tbA.setRange({orderno}, {orderno});
        dm.tbA.applyRange();
        // Exactly one header must match, so an orderno that is not stored stops the test here.
        ASSERT_EQ(dm.tbA.recordCount(), 1);
        // The after-scroll handler is called by hand. The lock tests read
        // mainState().input_enabled right after show.
        dm.tbAAfterScroll();
    }
    // Counts the stored lines only, so it sees what the data module wrote to the database and not
    // TbB's cached rows.
    int lineCount(const QString& orderno = kOwn) {
        return scalar(QStringLiteral("select count(*) from orderb where rtrim(orderno)=?"),
                      {orderno})
            .toInt();
    }
    // Reads one column of the stored line with this goods number. The column name is pasted into
    // the SQL, so callers pass fixed names only.
    QVariant line(const QString& goodno, const char* column) {
        return scalar(QStringLiteral("select %1 from orderb where rtrim(orderno)=? and "
                                     "rtrim(goodno)=?")
                          .arg(QLatin1String(column)),
                      {kOwn, goodno});
    }
    // Moves QrS_Detail to the export line of this goods number.
    void pick(const QString& goodno) {
        // Fails the test when the export lines hold no such goods number.
        ASSERT_TRUE(dm.QrS_Detail.locate(QStringLiteral("goodno"), goodno));
    }
    // The sequence of TbB's current row, which is the line a double-click has just inserted.
    int seq() { return dm.TbB.field(QStringLiteral("sequence")).asInteger(); }
};

// Every TEST_P in GoodsImport runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, GoodsImport, test::bothEngines());

// Sequences 5, 15 and 25. G-1 has a real description, a price and a comment; G-2 has a one-blank
// description and perUnit N; G-3 has a null description and a zero price.
const QList<ExportLine> kThree = {
    {QStringLiteral("G-1"), QStringLiteral("男裤"), 10, 2.5, QStringLiteral("Y"), 5,
     QStringLiteral("备注一")},
    {QStringLiteral("G-2"), QStringLiteral(" "), 4, 100.0, QStringLiteral("N"), 15, QString()},
    {QStringLiteral("G-3"), QVariant(), 3, 0.0, QStringLiteral("Y"), 25, QString()},
};

TEST_P(GoodsImport, DoubleClickNumbersByTheOption) {
    struct Case {
        const char* why;
        bool bottom;
        QList<QPair<QString, int>> lines;
        int cursor;  // row of the line the cursor is on
        QList<int> expected;
    };
    // With bottom on, each added line takes the highest sequence plus 10: 30 then 40, 50, and on
    // an empty contract 10, 20. With bottom off, it takes the cursor line's 10 plus 10 = 20, then
    // the added line's 20 plus 10 = 30, while B and C keep 20 and 30.
    const QList<Case> cases = {
        {"at the end: highest + 10 each time",
         true,
         {{"A", 10}, {"B", 20}, {"C", 30}},
         0,
         {40, 50}},
        {"after the current line 10: 20, then after the added one 30; nothing shifts",
         false,
         {{"A", 10}, {"B", 20}, {"C", 30}},
         0,
         {20, 30}},
        {"no lines yet: 10", true, {}, 0, {10, 20}},
    };
    exportContract(QStringLiteral("EX-SEQ"), kThree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        purchase(QStringLiteral("EX-SEQ"), c.lines);
        view.bottom = c.bottom;
        // The navigator's before-insert check must pass, with numc set, before any line may be
        // added.
        ASSERT_TRUE(dm.DBNavigator4BeforeInsert());
        // The cursor moves only when there are lines; row 0 is A with sequence 10.
        if (!c.lines.isEmpty()) dm.TbB.moveTo(c.cursor);
        QList<int> got;
        for (int i = 0; i < c.expected.size(); ++i) {
            // A goods number each time: a second G-1 would go past its export quantity.
            pick(i == 0 ? QStringLiteral("G-1") : QStringLiteral("G-2"));
            // The double-click leaves TbB in Insert with the copied line, so seq reads the number
            // that line was just given.
            dm.DBGrid5DblClick({});
            EXPECT_EQ(dm.TbB.state(), db::Dataset::Insert) << "left being inserted";
            got << seq();
        }
        EXPECT_EQ(got, c.expected);
        // Both datasets are cancelled so that nothing is saved; the next case's purchase rewrites
        // the stored lines anyway.
        dm.tbA.cancel();
        dm.TbB.cancel();
    }
}

TEST_P(GoodsImport, DoubleClickCopiesTheLineAndHonoursTheCheckBoxes) {
    exportContract(QStringLiteral("EX-COPY"), kThree);
    purchase(QStringLiteral("EX-COPY"), {{"A", 10}});
    ASSERT_TRUE(dm.DBNavigator4BeforeInsert());
    ASSERT_EQ(dm.QrS_Detail.recordCount(), 3);

    pick(QStringLiteral("G-1"));
    // With both boxes on, price and comment come from the export line, and amount is 10 × 2.5 =
    // 25. IsPrint_Goodno comes from the export header's N.
    dm.DBGrid5DblClick({.readPrice = true, .readComment = true});
    EXPECT_EQ(dm.TbB.field(QStringLiteral("goodno")).text(), QStringLiteral("G-1"));
    EXPECT_EQ(dm.TbB.field(QStringLiteral("chinese_description")).text(), QStringLiteral("男裤"));
    EXPECT_DOUBLE_EQ(dm.TbB.field(QStringLiteral("price")).asFloat(), 2.5);
    EXPECT_DOUBLE_EQ(dm.TbB.field(QStringLiteral("amount")).asFloat(), 25.0);
    EXPECT_EQ(dm.TbB.field(QStringLiteral("comments")).text(), QStringLiteral("备注一"));
    EXPECT_EQ(dm.TbB.field(QStringLiteral("IsPrint_Goodno")).text(), QStringLiteral("N"));

    // A blank description keeps the default (the last line's description); no price, no note.
    pick(QStringLiteral("G-2"));
    dm.DBGrid5DblClick({.readPrice = false, .readComment = false});
    EXPECT_EQ(dm.TbB.field(QStringLiteral("chinese_description")).text(), QStringLiteral("男裤"));
    // With readPrice off the price stays null; it does not take the export price of 100.
    EXPECT_TRUE(dm.TbB.field(QStringLiteral("price")).isNull());
    EXPECT_TRUE(dm.TbB.field(QStringLiteral("comments")).text().isEmpty());
    // The third line on the contract, after A's 10 and the G-1 line, is numbered 30.
    EXPECT_EQ(dm.TbB.field(QStringLiteral("sequence")).asInteger(), 30);

    // Posting the header saves the inserted lines with it: A plus the two copied lines make three
    // stored lines.
    dm.tbA.post();
    EXPECT_EQ(lineCount(), 3);
    EXPECT_EQ(gbk::rtrim(line(QStringLiteral("G-2"), "chinese_description").toString()),
              QStringLiteral("男裤"));

    // Under the input lock a double-click does nothing and says nothing.
    mainState().input_enabled = false;
    EXPECT_THROW(dm.DBGrid5DblClick({}), db::AbortError);
    EXPECT_EQ(dm.TbB.state(), db::Dataset::Browse);
}

TEST_P(GoodsImport, NavigatorInsertNeedsBothNumbersAndSavesANewContractFirst) {
    show(kOwn);
    dm.tbA.edit();
    // With numc cleared, the check refuses and shows exactly one info message asking for the
    // export contract number.
    dm.tbA.setValue(QStringLiteral("numc"), QVariant());
    EXPECT_FALSE(dm.DBNavigator4BeforeInsert());
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请输入外销合同号!")});
    dm.tbA.cancel();

    // A new, unsaved header, which the check has to post before any line can refer to its orderno.
    dm.tbA.insert();
    const QString drawn = dm.pending_orderno;
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0014"));
    const QString orderno = dm.tbA.field(QStringLiteral("orderno")).text();
    // With both numbers present, the check posts the header (tbA leaves editing and one row is
    // stored), opens the three export lines and shows no plain message.
    ASSERT_TRUE(dm.DBNavigator4BeforeInsert());
    EXPECT_FALSE(dm.tbA.editing()) << "the new contract was saved before lines go to it";
    EXPECT_EQ(dm.tbA.field(QStringLiteral("numc")).text(), QStringLiteral("26HF-E0014"));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from ordera where rtrim(orderno)=?"), {orderno})
            .toInt(),
        1);
    EXPECT_EQ(dm.QrS_Detail.recordCount(), 3);
    EXPECT_EQ(dialogs.texts(QStringLiteral("plain")), QStringList{});
}

// Contract and export numbers holding quotes or Chinese text are bound: exactly that export
// contract's lines are copied, not those of a contract whose number differs.
TEST_P(GoodsImport, AddAllCopiesOnceWithBoundNumbers) {
    // Numbers with both kinds of quote, blanks and Chinese text. The fourth export contract, EX,
    // holds one OTHER line that must never be copied into any of them.
    const QStringList numbers = {QStringLiteral("EX\"Q\" 1"), QStringLiteral("EX'O' 2"),
                                 QStringLiteral("外销合同三")};
    for (const QString& numc : numbers) exportContract(numc, kThree);
    exportContract(QStringLiteral("EX"), {{QStringLiteral("OTHER"), QVariant(), 1, 1.0,
                                           QStringLiteral("Y"), 1, QString()}});
    for (const QString& numc : numbers) {
        SCOPED_TRACE(numc.toStdString());
        purchase(numc, {{"G-2", 10}});
        // Set before each run so that G-3's null description takes it.
        mainState().default_description = QStringLiteral("默认品名");
        // G-2 is on the contract already, so only G-1 and G-3 of the three export lines are added.
        EXPECT_EQ(dm.btInsertAllClick({.readPrice = true, .readComment = true}), 2);
        EXPECT_EQ(lineCount(), 3) << "G-2 was on the contract already";
        EXPECT_EQ(dm.TbB.recordCount(), 3) << "lines read again";
        EXPECT_EQ(dm.tbA.state(), db::Dataset::Edit) << "left for the user to save";
        EXPECT_EQ(line(QStringLiteral("G-1"), "sequence").toInt(), 5) << "export sequence kept";
        EXPECT_EQ(gbk::rtrim(line(QStringLiteral("G-3"), "chinese_description").toString()),
                  QStringLiteral("默认品名"))
            << "a null description takes the default";
        EXPECT_EQ(gbk::rtrim(line(QStringLiteral("G-1"), "comments").toString()),
                  QStringLiteral("备注一"));
        EXPECT_EQ(gbk::rtrim(line(QStringLiteral("G-1"), "IsPrint_Goodno").toString()),
                  QStringLiteral("N"));
        // After the post every export goods number is on the contract, so a second run adds
        // nothing.
        dm.tbA.post();
        EXPECT_EQ(dm.btInsertAllClick({}), 0) << "the second run adds nothing";
        EXPECT_EQ(lineCount(), 3);
        dm.tbA.cancel();
    }
}

// A contract made in this run holds its number as the user's edit left it until it is read
// again; the lines added to it must carry the stored form, or no read of the contract finds
// them and the library keeps lines without a header.
TEST_P(GoodsImport, AddAllOnAContractSavedInThisRunShowsTotalsAndKeepsNoOrphans) {
    // A header created and posted in this run and never read back; its orderno is kept as tbA
    // shows it.
    dm.tbA.insert();
    dm.tbA.setValue(QStringLiteral("numc"), QStringLiteral("26HF-E0001"));
    dm.tbA.post();
    const QString orderno = dm.tbA.field(QStringLiteral("orderno")).text();
    // Quantity × buy price summed over the export lines. The purchase total must equal this after
    // the save, since every line takes its export price.
    const double exportAmount =
        scalar(QStringLiteral("select sum(quantity*buy_price) from contractb "
                              "where rtrim(numc)='26HF-E0001'"))
            .toDouble();
    ASSERT_GT(exportAmount, 0.0);

    // The demo's purchase contracts cover that export contract already: one question.
    dialogs.answerConfirm(true);
    // readPrice is on, so each line's amount is quantity × export price and the totals can match.
    const int added = dm.btInsertAllClick({.readPrice = true, .readComment = false});
    ASSERT_GT(added, 0);
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")).size(), 1);
    EXPECT_EQ(dm.TbB.recordCount(), added) << "the lines are shown at once";
    dm.tbA.post();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select total_amount from ordera where "
                                           "rtrim(orderno)=?"),
                            {orderno})
                         .toDouble(),
                     exportAmount)
        << "the save totals the lines it wrote";
    // Compared as stored, without trimming: every line belongs to a header.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from orderb b where not exists "
                                    "(select 1 from ordera a where a.orderno=b.orderno)"))
                  .toInt(),
              0)
        << "no line without its header";
    // Showing another contract and then this one reads the lines again by the stored number;
    // finding all of them shows they carry that number.
    show(QStringLiteral("PS101E26000001"));
    show(orderno);
    EXPECT_EQ(dm.TbB.recordCount(), added) << "shown again after another contract";
}

TEST_P(GoodsImport, AddAllCheckBoxesBlankDescriptionAndRounding) {
    // B has a one-blank description and a comment. H1 to H3 are priced so that the amount falls on
    // a half at the third decimal, and L is marked N and treated as a lump price.
    exportContract(
        QStringLiteral("EX-OPT"),
        {{QStringLiteral("B"), QStringLiteral(" "), 1, 7.0, QStringLiteral("Y"), 1,
          QStringLiteral("注")},
         {QStringLiteral("H1"), QStringLiteral("x"), 1, 1.125, QStringLiteral("Y"), 2, {}},
         {QStringLiteral("H2"), QStringLiteral("x"), 1, 2.675, QStringLiteral("Y"), 3, {}},
         {QStringLiteral("H3"), QStringLiteral("x"), 3, 0.095, QStringLiteral("Y"), 4, {}},
         {QStringLiteral("L"), QStringLiteral("x"), 3, 0.125, QStringLiteral("N"), 5, {}}});
    purchase(QStringLiteral("EX-OPT"), {});
    // With both boxes off, B's price, amount and comment are stored null, and its blank
    // description stays blank; it does not take the default.
    EXPECT_EQ(dm.btInsertAllClick({.readPrice = false, .readComment = false}), 5);
    EXPECT_TRUE(line(QStringLiteral("B"), "price").isNull());
    EXPECT_TRUE(line(QStringLiteral("B"), "amount").isNull());
    EXPECT_TRUE(line(QStringLiteral("B"), "comments").isNull());
    EXPECT_EQ(line(QStringLiteral("B"), "chinese_description").toString().trimmed(), QString())
        << "a blank description stays blank";
    dm.tbA.cancel();

    // The lines are deleted and the contract is shown again, so the second run adds all five
    // afresh, this time with prices.
    exec(QStringLiteral("delete from orderb where rtrim(orderno)=?"), {kOwn});
    show(kOwn);
    EXPECT_EQ(dm.btInsertAllClick({.readPrice = true, .readComment = false}), 5);
    struct Amount {
        const char* goodno;
        double expected;
        const char* why;
    };
    // Amounts round half up to two decimals as the decimal text reads: 1.125 → 1.13, 2.675 → 2.68,
    // and 3 × 0.095 = 0.285 → 0.29. L's amount is its price of 0.125, not 3 × 0.125.
    for (const Amount& a : {Amount{"H1", 1.13, "an exact binary half goes up"},
                            Amount{"H2", 2.68, "2.675 goes up as its decimal form says"},
                            Amount{"H3", 0.29, "3 x 0.095 = 0.285 goes up"},
                            Amount{"L", 0.125, "a lump price is not rounded"}})
        EXPECT_DOUBLE_EQ(line(QLatin1String(a.goodno), "amount").toDouble(), a.expected) << a.why;
    dm.tbA.cancel();
}

TEST_P(GoodsImport, ReadPriceTakesNonZeroExportPrices) {
    // Two export lines for G-1 that differ only in case, with g-1 first at 9.5. G-2 is priced 0,
    // G-3 has a null price and G-9 has no export line at all.
    exportContract(
        QStringLiteral("EX-PRICE"),
        {{QStringLiteral("g-1"), QStringLiteral("x"), 1, 9.5, QStringLiteral("Y"), 1, {}},
         {QStringLiteral("G-1"), QStringLiteral("x"), 1, 99.0, QStringLiteral("Y"), 2, {}},
         {QStringLiteral("G-2"), QStringLiteral("x"), 1, 0.0, QStringLiteral("Y"), 3, {}},
         {QStringLiteral("G-3"), QStringLiteral("x"), 1, QVariant(), QStringLiteral("Y"), 4, {}}});
    purchase(QStringLiteral("EX-PRICE"), {{"G-1", 10}, {"G-2", 20}, {"G-3", 30}, {"G-9", 40}});
    // Read price leaves the header in Edit; the post saves it, so line reads the stored prices.
    dm.btReadPriceClick();
    EXPECT_EQ(dm.tbA.state(), db::Dataset::Edit);
    dm.tbA.post();
    EXPECT_DOUBLE_EQ(line(QStringLiteral("G-1"), "price").toDouble(), 9.5)
        << "the first export line of the goods number, case ignored";
    EXPECT_DOUBLE_EQ(line(QStringLiteral("G-1"), "amount").toDouble(), 9.5);
    // Every line that gets no export price keeps the 7 that purchase stored.
    EXPECT_DOUBLE_EQ(line(QStringLiteral("G-2"), "price").toDouble(), 7.0) << "0 keeps the price";
    EXPECT_DOUBLE_EQ(line(QStringLiteral("G-3"), "price").toDouble(), 7.0) << "null keeps it too";
    EXPECT_DOUBLE_EQ(line(QStringLiteral("G-9"), "price").toDouble(), 7.0) << "no export line";
}

// The statement writes past the cached edit: a signed, applied-for or foreign contract
// refuses it even when the command is called directly with the run state's flag on.
TEST_P(GoodsImport, AddAllAndReadPriceRefuseALockedContract) {
    struct Case {
        const char* why;
        const char* approval;  // the columns that lock the contract
    };
    // The export contract is set while the contract is open; the server keeps it from then on.
    exec(QStringLiteral("update ordera set numc='26HF-E0014' where rtrim(orderno)=?"), {kOwn});
    // Each case sets the columns that make show lock the contract: backup_n Z with no manager
    // signature, or a manager signature with a blank backup_n.
    for (const Case& c :
         {Case{"applied for", "backup_n='Z', sign_depart_manager=null"},
          Case{"signed by the manager", "backup_n=' ', sign_depart_manager='M001'"}}) {
        SCOPED_TRACE(c.why);
        const QString no = kOwn;
        exec(QStringLiteral("update ordera set %1 where rtrim(orderno)=?")
                 .arg(QLatin1String(c.approval)),
             {no});
        show(no);
        EXPECT_FALSE(mainState().input_enabled);
        const int before = lineCount(no);
        // The flag is forced back on, so both commands must still refuse by their own check and
        // leave the line count and tbA's editing state as they were.
        mainState().input_enabled = true;
        EXPECT_THROW(dm.btInsertAllClick({}), db::AbortError);
        EXPECT_THROW(dm.btReadPriceClick(), db::AbortError);
        EXPECT_EQ(lineCount(no), before);
        EXPECT_FALSE(dm.tbA.editing());
    }
    // Another user's contract: the same contract, open again, is foreign once someone else
    // signs on.
    exec(QStringLiteral("update ordera set sign_depart_manager=null where rtrim(orderno)=?"),
         {kOwn});
    // With inputer S102 the contract belongs to another user while S101 is signed on; numc is set
    // again before it is shown.
    exec(QStringLiteral("update ordera set inputer='S102' where rtrim(orderno)=?"), {kOwn});
    exec(QStringLiteral("update ordera set numc='26HF-E0014' where rtrim(orderno)=?"), {kOwn});
    show(kOwn);
    mainState().input_enabled = true;
    EXPECT_THROW(dm.btInsertAllClick({}), db::AbortError);
    // No line matching the goods pattern was written into the contract.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from orderb where rtrim(orderno)=? and "
                                    "goodno like 'HF26-14%'"),
                     {kOwn})
                  .toInt(),
              0);
}

// The window read the contract open; another workstation applied for it or signed it since.
// The lock checked on the cached header says nothing then: the stored header decides, and the
// lines stay out.
TEST_P(GoodsImport, AddAllIntoAContractAppliedOrSignedSinceItWasShownIsRefused) {
    struct Case {
        const char* why;
        const char* change;
    };
    for (const Case& c : {Case{"applied for", "backup_n='Z'"},
                          Case{"signed by the manager", "sign_depart_manager='M001'"}}) {
        SCOPED_TRACE(c.why);
        // Each case starts from an unlocked header on export contract 26HF-E0014, so show leaves
        // input enabled.
        exec(QStringLiteral("update ordera set numc='26HF-E0014', backup_n=' ', "
                            "sign_depart_manager=null where rtrim(orderno)=?"),
             {kOwn});
        show(kOwn);
        ASSERT_TRUE(mainState().input_enabled);
        const int before = lineCount();
        // The stored header changes only after the window has read it, so the cached header still
        // looks open.
        exec(QStringLiteral("update ordera set %1 where rtrim(orderno)=?")
                 .arg(QLatin1String(c.change)),
             {kOwn});
        // The add must raise ConflictError with its standard text; if it returns normally, lines
        // went in.
        try {
            dm.btInsertAllClick({});
            ADD_FAILURE() << "lines written into the locked contract";
        } catch (const db::ConflictError& e) {
            EXPECT_EQ(e.message(), db::ConflictError::text());
        }
        EXPECT_EQ(lineCount(), before);
    }
}

TEST_P(GoodsImport, NotesAppendDirectlyAndNotUnderTheLock) {
    // comments is null and general_terms holds a prefix, so note 1 fills an empty field and note 3
    // appends after the prefix.
    exec(QStringLiteral("update ordera set comments=null, general_terms='条款:' where "
                        "rtrim(orderno)=?"),
         {kOwn});
    show(kOwn);
    ASSERT_TRUE(dm.qrNotes.locate(QStringLiteral("code"), QStringLiteral("01")));
    const QString note = dm.qrNotes.value(QStringLiteral("note")).toString();
    // btnote1 sets comments to the note of qrNotes' current record. Each btnote3 appends that note
    // to general_terms, so two calls leave the prefix followed by the note twice.
    dm.btnote1Click();
    EXPECT_EQ(dm.tbA.value(QStringLiteral("comments")).toString(), note) << "exactly the note";
    dm.btnote3Click();
    dm.btnote3Click();
    EXPECT_EQ(dm.tbA.value(QStringLiteral("general_terms")).toString(),
              QStringLiteral("条款:") + note + note);
    dm.tbA.cancel();

    // Under the lock the note button aborts before tbA starts editing, so comments stays null.
    mainState().input_enabled = false;
    EXPECT_THROW(dm.btnote1Click(), db::AbortError);
    EXPECT_FALSE(dm.tbA.editing());
    EXPECT_TRUE(dm.tbA.value(QStringLiteral("comments")).isNull());
}

// ---- Export coverage ----

class ExportCoverage : public GoodsImport {
  protected:
    // Another unsigned purchase contract on export contract numc with these lines (goods
    // number and quantity), in the library the name says.
    void otherPurchase(const QString& library, const QString& orderno, const QString& numc,
                       const QList<QPair<QString, double>>& lines) {
        // Opens the named library without the lock and writes the header and lines directly.
        // Sequences start at 10 and step by 10; the price is 1, so amount equals quantity.
        QSqlQuery q(demo().openUnlocked(library));
        q.prepare(
            QStringLiteral("insert into ordera (orderno, numc, trade_method, depart, saler, "
                           "inputer, supplier) values (?, ?, 'A', '01', 'S101', 'S101', "
                           "'F0001')"));
        q.addBindValue(orderno);
        q.addBindValue(numc);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        int sequence = 10;
        for (const auto& [goodno, quantity] : lines) {
            q.prepare(
                QStringLiteral("insert into orderb (orderno, goodno, sequence, quantity, "
                               "price, amount, IsPrint_quantity) values (?, ?, ?, ?, 1, ?, "
                               "'Y')"));
            for (const QVariant& v : QVariantList{orderno, goodno, sequence, quantity, quantity})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            sequence += 10;
        }
    }
    // The quantity counted as already bought against the export contract for this goods number.
    double bought(const QString& goodno) { return dm.exportCoverage(goodno).bought; }
};

INSTANTIATE_TEST_SUITE_P(Engines, ExportCoverage, test::bothEngines());

// Numbers with quotes, LIKE's wildcards and Chinese text: a contract whose export number or
// goods number differs only where a wildcard stands is not counted.
const QString kNumc = QStringLiteral("E'\"%_外销1");
const QString kGoods = QStringLiteral("G'%_货");

TEST(ExportCoverageRules, QuestionAndOpenText) {
    struct Case {
        const char* why;
        coverage::GoodsCoverage before;
        double adding;
        bool asks;
        QString open;
    };
    // A question is asked when bought plus adding passes exported by more than a tiny margin (4 +
    // 6.0000001 against 10 asks nothing). It is also asked when bought has already reached
    // exported and something is added. openText shows exported minus bought until that is reached,
    // and the full text from then on.
    const QList<Case> cases = {
        {"within the export quantity", {10, 4}, 6, false, QStringLiteral("6")},
        {"reaching it exactly is no excess", {10, 4}, 6.0000001, false, QStringLiteral("6")},
        {"one past it", {10, 4}, 7, true, QStringLiteral("6")},
        {"already covered by others, any addition", {10, 10}, 1, true, QStringLiteral("已满")},
        {"over-covered already: still full", {10, 12}, 1, true, QStringLiteral("已满")},
        {"nothing added asks nothing", {10, 12}, 0, false, QStringLiteral("已满")},
        {"fractions", {2.5, 1.25}, 1.25, false, QStringLiteral("1.25")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::optional<QString> q = coverage::overCoverageQuestion(kGoods, c.before, c.adding);
        EXPECT_EQ(q.has_value(), c.asks);
        EXPECT_EQ(coverage::openText(c.before), c.open);
    }
    // The question gives the goods number as it was passed, quotes and wildcards untouched, with
    // the export quantity and the quantity bought.
    EXPECT_EQ(coverage::overCoverageQuestion(kGoods, {10, 4}, 7).value_or(QString()),
              QStringLiteral("货号 G'%_货 已超过外销合同数量（外销 10，已收购 4），仍要添加吗？"));
}

// The engine hands the coverage over as UTF-8 text: the same keys and sums as from values.
TEST(ExportCoverageRules, TextFromTheEngineReadsAsItsValue) {
    // goodsKey from UTF-8 bytes must equal goodsKey from the QString, through case, trailing and
    // only blanks, non-ASCII text and a null string.
    const QList<QString> numbers = {QStringLiteral("G00001"), QStringLiteral("g00001  "),
                                    QStringLiteral("A-b/1"),  QStringLiteral("ÄRMEL-货 "),
                                    QStringLiteral("  "),     QString()};
    for (const QString& n : numbers) {
        SCOPED_TRACE(n.toStdString());
        const QByteArray utf8 = n.toUtf8();
        EXPECT_EQ(coverage::goodsKey(utf8.constData(), utf8.size()), coverage::goodsKey(n));
    }
    // Null bytes of length 0 give the same key as an invalid QVariant.
    EXPECT_EQ(coverage::goodsKey(nullptr, 0), coverage::goodsKey(QVariant()));

    const struct {
        const char* text;
        double sum;
    } quantities[] = {{"20", 21}, {"2.5", 3.5}, {"1e3", 1001}, {"-4", -3},
                      {" 7 ", 8}, {"", 1},      {"abc", 1},    {nullptr, 1}};
    for (const auto& q : quantities) {
        SCOPED_TRACE(q.text ? q.text : "null");
        double total = 1;
        coverage::addTo(total, q.text, q.text ? qsizetype(std::strlen(q.text)) : 0);
        EXPECT_DOUBLE_EQ(total, q.sum);
    }
}

TEST_P(ExportCoverage, CountsEveryPurchaseContractWithTheWindowsLinesAsTheyStand) {
    // kGoods has two export lines, 6 + 4 = 10. G-2 and "g-2  " total 3 + 1 = 4 and count as one
    // goods number.
    exportContract(
        kNumc, {{kGoods, QVariant(), 6, 1.0, QStringLiteral("Y"), 10, QString()},
                {kGoods, QVariant(), 4, 1.0, QStringLiteral("Y"), 20, QString()},
                {QStringLiteral("G-2"), QVariant(), 3, 1.0, QStringLiteral("Y"), 30, QString()},
                {QStringLiteral("g-2  "), QVariant(), 1, 1.0, QStringLiteral("Y"), 40, QString()}});
    // Counted: 3 of kGoods here, 2 of kGoods with trailing blanks on the next contract, and 4 of
    // g-2, which fills G-2's 4.
    otherPurchase(QStringLiteral("ctr_current"), QStringLiteral("PS101E26900001"), kNumc,
                  {{kGoods, 3}});
    otherPurchase(QStringLiteral("ctr_current"), QStringLiteral("PS101E26900002"), kNumc,
                  {{kGoods + QStringLiteral("  "), 2}, {QStringLiteral("g-2"), 4}});
    // Not counted: an export number or a goods number that a pattern would match, and the
    // history library.
    otherPurchase(QStringLiteral("ctr_current"), QStringLiteral("PS101E26900003"),
                  QStringLiteral("E'\"%a外销1"), {{kGoods, 100}});
    otherPurchase(QStringLiteral("ctr_current"), QStringLiteral("PS101E26900004"), kNumc,
                  {{QStringLiteral("G'%a货"), 100}});
    otherPurchase(QStringLiteral("ctr_history"), QStringLiteral("PS101E25900005"), kNumc,
                  {{kGoods, 50}});
    purchase(kNumc, {{kGoods, 10}});  // the shown contract: one line of 1
    ASSERT_TRUE(dm.DBNavigator4BeforeInsert());

    EXPECT_DOUBLE_EQ(dm.exportCoverage(kGoods).exported, 10) << "both export lines of it";
    EXPECT_DOUBLE_EQ(bought(kGoods), 6) << "3 + 2 on two other contracts, 1 on the shown one";
    EXPECT_EQ(coverage::openText(dm.exportCoverage(kGoods)), QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(dm.exportCoverage(QStringLiteral("G-2")).exported, 4)
        << "export lines whose numbers differ in case and blanks are one";
    EXPECT_TRUE(dm.exportCoverage(QStringLiteral("G-2")).full()) << "case and blanks aside";
    EXPECT_EQ(coverage::openText(dm.exportCoverage(QStringLiteral("G-2"))), QStringLiteral("已满"));

    // The shown contract's stored line counts as the window has it, unsaved.
    dm.TbB.first();
    dm.TbB.edit();
    dm.TbB.setValue(QStringLiteral("quantity"), 3);
    EXPECT_DOUBLE_EQ(bought(kGoods), 8);
    dm.TbB.post();
    // A line of 1 being inserted brings the count to 9, and cancelling it goes back to 8.
    dm.TbB.insert();
    dm.TbB.setValue(QStringLiteral("goodno"), kGoods);
    dm.TbB.setValue(QStringLiteral("quantity"), 1);
    EXPECT_DOUBLE_EQ(bought(kGoods), 9) << "a line being inserted counts";
    dm.TbB.cancel();
    EXPECT_DOUBLE_EQ(bought(kGoods), 8);
    dm.tbA.cancel();
    dm.TbB.cancel();
}

// Each way of adding asks once when it goes past the export quantity; No adds nothing.
TEST_P(ExportCoverage, AsksBeforeGoingPastTheExportQuantity) {
    // G-A exports 10 and another contract already bought 8, so going past 10 raises the question
    // that names those numbers.
    const QString numc = QStringLiteral("EX-OVER");
    exportContract(
        numc, {{QStringLiteral("G-A"), QVariant(), 10, 1.0, QStringLiteral("Y"), 10, QString()},
               {QStringLiteral("G-B"), QVariant(), 5, 1.0, QStringLiteral("Y"), 20, QString()}});
    otherPurchase(QStringLiteral("ctr_current"), QStringLiteral("PS101E26900001"), numc,
                  {{QStringLiteral("G-A"), 8}});
    const QString question =
        QStringLiteral("货号 G-A 已超过外销合同数量（外销 10，已收购 8），仍要添加吗？");
    // Each way of adding runs once answering No and once answering Yes; No must leave nothing
    // added.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        {
            SCOPED_TRACE("double-click");
            purchase(numc, {});
            ASSERT_TRUE(dm.DBNavigator4BeforeInsert());
            pick(QStringLiteral("G-A"));
            dialogs.answerConfirm(yes);
            dm.DBGrid5DblClick({});
            EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")), QStringList{question});
            // On No, TbB is not left in Insert and holds no row.
            EXPECT_EQ(dm.TbB.state() == db::Dataset::Insert, yes);
            EXPECT_EQ(dm.TbB.recordCount(), yes ? 1 : 0);
            dm.TbB.cancel();
            dm.tbA.cancel();
            dialogs.messages.clear();
        }
        {
            SCOPED_TRACE("add all: one question for both goods numbers");
            // G-B becomes fully covered by a second contract, yet only G-A's question appears. The
            // whole run asks once, and No adds neither line.
            otherPurchase(QStringLiteral("ctr_current"), QStringLiteral("PS101E26900002"), numc,
                          {{QStringLiteral("G-B"), 5}});
            purchase(numc, {});
            dialogs.answerConfirm(yes);
            EXPECT_EQ(dm.btInsertAllClick({}), yes ? 2 : 0);
            EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")), QStringList{question});
            EXPECT_EQ(lineCount(), yes ? 2 : 0);
            dm.tbA.cancel();
            // The second contract is removed, so the next block and the next pass find G-B
            // uncovered again.
            exec(QStringLiteral("delete from orderb where rtrim(orderno)='PS101E26900002'"));
            exec(QStringLiteral("delete from ordera where rtrim(orderno)='PS101E26900002'"));
            dialogs.messages.clear();
        }
        {
            SCOPED_TRACE("a quantity typed on a line");
            purchase(numc, {{QStringLiteral("G-A"), 10}});
            dm.TbB.first();
            dm.TbB.edit();
            dm.TbB.setValue(QStringLiteral("quantity"), 2);  // 8 + 2: no question
            EXPECT_TRUE(dialogs.texts(QStringLiteral("confirm")).isEmpty());
            // Setting 5 makes 8 + 5 = 13, past 10. On No the set aborts and quantity and amount
            // stay at 2 and 14 at price 7; on Yes they become 5 and 35.
            dialogs.answerConfirm(yes);
            if (yes)
                dm.TbB.setValue(QStringLiteral("quantity"), 5);
            else
                EXPECT_THROW(dm.TbB.setValue(QStringLiteral("quantity"), 5), db::AbortError);
            EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")),
                      QStringList{QStringLiteral(
                          "货号 G-A 已超过外销合同数量（外销 10，已收购 8），仍要添加吗？")});
            EXPECT_DOUBLE_EQ(dm.TbB.field(QStringLiteral("quantity")).asFloat(), yes ? 5 : 2);
            EXPECT_DOUBLE_EQ(dm.TbB.field(QStringLiteral("amount")).asFloat(), yes ? 35 : 14)
                << "the amount follows only a quantity taken";
            dm.TbB.cancel();
            dm.tbA.cancel();
            dialogs.messages.clear();
        }
    }
}

TEST(CalendarDates, TextsWithoutLeadingZerosAndMonthMoves) {
    // Day and month are written without leading zeros, both in words and in the dotted form.
    EXPECT_EQ(dateInWords(QDate(2026, 3, 5)), QStringLiteral("2026年3月5日"));
    EXPECT_EQ(dateAsTyped(QDate(2026, 5, 7)), QStringLiteral("2026.5.7"));
    EXPECT_EQ(dateAsTyped(QDate(2026, 12, 31)), QStringLiteral("2026.12.31"));
    struct Move {
        QDate from;
        int months;
        QDate to;
        const char* why;
    };
    // A move keeps the day when the target month has it and otherwise clamps to that month's last
    // day; it also crosses the year's end in both directions.
    for (const Move& m : {
             Move{QDate(2026, 1, 31), 1, QDate(2026, 2, 28), "to a short February"},
             Move{QDate(2028, 1, 31), 1, QDate(2028, 2, 29), "to a leap February"},
             Move{QDate(2026, 3, 31), -1, QDate(2026, 2, 28), "back to February"},
             Move{QDate(2026, 12, 15), 1, QDate(2027, 1, 15), "over the year's end"},
             Move{QDate(2026, 1, 15), -1, QDate(2025, 12, 15), "back over the year's start"},
             Move{QDate(2026, 5, 31), 1, QDate(2026, 6, 30), "to a 30-day month"},
         })
        EXPECT_EQ(monthMoved(m.from, m.months), m.to) << m.why;
}

}  // namespace
