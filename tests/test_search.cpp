// The contract search: its list on each engine (conditions bound, whole days, the key list's
// scope and order), the search command, and the dialog's own behaviour.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

#include "platform/db/gbk.h"
#include "platform/ui/data_link.h"
#include "platform/ui/date_format.h"
#include "search/fmsearch.h"
#include "search/search_rules.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;
using corvane::search::SearchConditions;

namespace {

// One contract's header as read straight from ordera. The text columns are right-trimmed with
// gbk::rtrim, and the input date-time is cut to its day, so the cases below compare whole days.
struct Stored {
    QString orderno, numc, tradeMethod, supplier, saler, depart;
    QDate input;
};

// Runs on each engine. list() gives what the search finds. expected() filters the key list by a
// test on the stored rows, so a search must return exactly the scope's contracts that pass, in the
// key list's order.
class SearchList : public test::DataRulesOnEngines {
  protected:
    // The list the dialog would show for these conditions.
    QStringList list(const SearchConditions& c) {
        // The query depends on the signed-on user's state as well as the conditions. It comes back
        // as SQL text with its values kept apart as named binds.
        const search::AssembledQuery q = search::orderListQuery(dm.dbOrd, state::mainState(), c);
        // The list is closed, given its new SQL and cleared of binds before the new ones are set.
        // No bind from an earlier call's conditions stays on the query when it opens.
        dm.qrOrderList.close();
        dm.qrOrderList.setSql(q.sql);
        dm.qrOrderList.clearParams();
        for (auto it = q.binds.begin(); it != q.binds.end(); ++it)
            dm.qrOrderList.setParam(it.key(), it.value());
        dm.qrOrderList.open();
        QStringList numbers;
        // Numbers are stored padded to their fixed width, so each is right-trimmed before the
        // lists are compared.
        const int f = dm.qrOrderList.fieldIndex(QStringLiteral("orderno"));
        for (int row = 0; row < dm.qrOrderList.recordCount(); ++row)
            numbers << gbk::rtrim(dm.qrOrderList.rowValue(row, f).toString());
        return numbers;
    }
    // Every stored contract, read behind the module's back.
    QList<Stored> stored() {
        QList<Stored> all;
        // Reads ctr_current directly, without the module's queries or the user's scope, so the
        // test checks the module against the rows as stored.
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        EXPECT_TRUE(
            q.exec(QStringLiteral("select orderno, numc, trade_method, supplier, saler, "
                                  "depart, inputdate from ordera")));
        while (q.next()) {
            auto text = [&](int i) { return gbk::rtrim(q.value(i).toString()); };
            all.append({text(0), text(1), text(2), text(3), text(4), text(5),
                        db::wallTime(q.value(6)).date()});
        }
        return all;
    }
    // The key list's numbers, in its order.
    QStringList keyOrder() {
        // The key list as it stood after open(): the signed-on user's scope in its shown order. It
        // is not reread, so later updates to a row keep its place here.
        QStringList numbers;
        const int f = dm.qrKey.fieldIndex(QStringLiteral("orderno"));
        for (int row = 0; row < dm.qrKey.recordCount(); ++row)
            numbers << gbk::rtrim(dm.qrKey.rowValue(row, f).toString());
        return numbers;
    }
    // The key list's numbers that pass the test, in the key list's order.
    QStringList expected(const std::function<bool(const Stored&)>& pass) {
        // A key number with no stored row would give value() an empty Stored. That passes only the
        // tests that accept every row.
        QHash<QString, Stored> byNumber;
        for (const Stored& s : stored()) byNumber.insert(s.orderno, s);
        QStringList out;
        for (const QString& no : keyOrder())
            if (pass(byNumber.value(no))) out << no;
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, SearchList, test::bothEngines());

TEST_P(SearchList, ConditionsPickTheScopesContractsInKeyListOrder) {
    // The manager's scope is department 01. Every number a case returns is checked against that
    // below.
    signOn(test::manager());  // department 01
    open();
    // A day with contracts on it, and one of its contracts' export number and supplier.
    const QList<Stored> all = stored();
    // Keeps the last department-01 contract that has both an input date and a supplier. Its day,
    // export number and supplier feed the conditions.
    Stored sample;
    for (const Stored& s : all)
        if (s.depart == QLatin1String("01") && s.input.isValid() && !s.supplier.isEmpty())
            sample = s;
    ASSERT_FALSE(sample.orderno.isEmpty());
    const QDate day = sample.input;

    SearchConditions none;
    SearchConditions sameDay;
    // Both bounds ticked and set to the same date must still find that whole day, not an empty
    // range between two equal instants.
    sameDay.inputFrom = sameDay.inputTo = true;
    sameDay.fromDate = sameDay.toDate = day;
    SearchConditions fromDay = sameDay;
    fromDay.inputTo = false;
    SearchConditions toDay = sameDay;
    toDay.inputFrom = false;
    SearchConditions byNumc;
    byNumc.numc = true;
    byNumc.numcText = sample.numc;
    SearchConditions byTrade;
    byTrade.tradeMethod = true;
    // The trade method text, as the dialog's list gives it: the code padded to ten characters,
    // then a description. Only the code counts, so the expected rows are those with trade method
    // "A".
    byTrade.tradeMethodText = gbk::padFixed(QStringLiteral("A"), 10) + QStringLiteral("一般贸易");
    SearchConditions bySupplier;
    bySupplier.supplier = true;
    // The supplier text is its five-character code followed by a name. Matching uses the code
    // alone.
    bySupplier.supplierText = gbk::padFixed(sample.supplier, 5) + QStringLiteral("某工厂");
    // A text left in an unticked condition must be ignored, so "NOTHING" still gives the whole
    // scope.
    SearchConditions unticked = byNumc;
    unticked.numc = false;
    unticked.numcText = QStringLiteral("NOTHING");

    const struct {
        const char* why;
        SearchConditions c;
        std::function<bool(const Stored&)> pass;
    } cases[] = {
        {"no condition: the whole scope", none, [](const Stored&) { return true; }},
        {"equal dates: that whole day", sameDay, [&](const Stored& s) { return s.input == day; }},
        {"from a day on, that day included", fromDay,
         [&](const Stored& s) { return s.input.isValid() && s.input >= day; }},
        {"up to a day, that day included", toDay,
         [&](const Stored& s) { return s.input.isValid() && s.input <= day; }},
        {"export number as typed", byNumc, [&](const Stored& s) { return s.numc == sample.numc; }},
        {"trade method: the code at the start of the list text", byTrade,
         [](const Stored& s) { return s.tradeMethod == QLatin1String("A"); }},
        {"supplier: the code's five characters", bySupplier,
         [&](const Stored& s) { return s.supplier == sample.supplier; }},
        {"an unticked condition does not count", unticked, [](const Stored&) { return true; }},
    };
    // Each case is checked two ways: against the key list filtered by its test, and row by row
    // against the stored department. A result that happens to match but leaks outside the scope
    // still fails.
    for (const auto& c : cases) {
        const QStringList got = list(c.c);
        EXPECT_EQ(got, expected(c.pass)) << c.why;
        for (const QString& no : got) {
            const auto it = std::find_if(all.begin(), all.end(),
                                         [&](const Stored& s) { return s.orderno == no; });
            ASSERT_NE(it, all.end());
            EXPECT_EQ(it->depart, QStringLiteral("01")) << c.why << ": " << no.toStdString();
        }
    }
    // The sample's own day holds at least the sample. The equal-dates case therefore cannot pass
    // by being empty on both sides.
    EXPECT_FALSE(list(sameDay).isEmpty());
}

TEST_P(SearchList, TypedValuesAreBoundAndFindExactlyTheirOwn) {
    // Signed on for the whole company, so no scope filter hides a match.
    signOn({});  // the whole company
    open();
    // Quotes, the pattern characters % and _, and a GBK character. Spliced into SQL or matched as
    // a pattern, some of these would match rows or break the statement.
    const QString odd = QStringLiteral("E\"1'%_中");
    const int before = int(stored().size());
    SearchConditions c;
    c.numc = true;
    // "%" would match every number as a LIKE pattern, and the quote text would match every row if
    // pasted in. Bound as exact values, each finds nothing.
    for (const QString& typed : {odd, QStringLiteral("%"), QStringLiteral("' or 1=1 --")}) {
        c.numcText = typed;
        EXPECT_TRUE(list(c).isEmpty()) << typed.toStdString();
    }
    EXPECT_EQ(stored().size(), before) << "nothing written";

    // A contract whose export number holds those characters is found, and only it.
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    // Gives the first key contract that very export number, padded to the column's sixteen
    // characters as stored.
    ASSERT_TRUE(q.prepare(QStringLiteral("update ordera set numc=? where rtrim(orderno)=?")));
    q.addBindValue(gbk::padFixed(odd, 16));
    q.addBindValue(keyOrder().first());
    ASSERT_TRUE(q.exec());
    c.numcText = odd;
    EXPECT_EQ(list(c), QStringList{keyOrder().first()});
    c.numcText = QStringLiteral("E\"1'%");
    // A prefix of the stored number finds nothing. The search compares the whole value, not a
    // leading part.
    EXPECT_TRUE(list(c).isEmpty()) << "no pattern matching: the whole number counts";
}

TEST_P(SearchList, AmountsAndInputDatesShowAsOnTheContract) {
    // The engines report these columns as a plain float (a server's money domain) or as
    // text (a file database's date-time); the list shows them as the contract does.
    signOn({});
    open();
    // Empty conditions fill the list with the whole company's contracts.
    list({});
    db::Query& l = dm.qrOrderList;
    ASSERT_GT(l.recordCount(), 0);
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    ASSERT_TRUE(q.prepare(
        QStringLiteral("select total_amount, inputdate from ordera where rtrim(orderno)=?")));
    const int no = l.fieldIndex(QStringLiteral("orderno"));
    const int amount = l.fieldIndex(QStringLiteral("total_amount"));
    const int input = l.fieldIndex(QStringLiteral("inputdate"));
    q.addBindValue(gbk::rtrim(l.rowValue(0, no).toString()));
    ASSERT_TRUE(q.exec() && q.next());
    const double stored = q.value(0).toDouble();
    const QDateTime storedInput = db::wallTime(q.value(1));
    ASSERT_TRUE(storedInput.isValid());

    // Whatever the engine reports for the amount column, the list's value arrives as a double.
    EXPECT_EQ(l.rowValue(0, amount).metaType().id(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(l.rowValue(0, amount).toDouble(), stored);
    EXPECT_EQ(l.rowValue(0, input).toDateTime(), storedInput);
    // The display text is built from the list's own column description. It must equal the module's
    // money and date forms for the stored values.
    EXPECT_EQ(ui::displayText(&l.columns().at(amount), l.rowValue(0, amount)),
              ui::formatMoney(stored));
    EXPECT_EQ(ui::displayText(&l.columns().at(input), l.rowValue(0, input)),
              ui::formatDate(storedInput.date()));
}

// ---- the search command ----

class AnsweringView : public search::SearchView {
  public:
    // Queued answers for the search dialog, one taken per showing. An empty queue or a queued
    // nullopt acts as cancel. shown and raised count the dialog's showings and the key selector's
    // raises.
    QList<std::optional<QString>> answers;
    int shown = 0, raised = 0;
    void raiseKeySelector() override { ++raised; }
    std::optional<QString> execSearch() override {
        ++shown;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class SearchCommand : public test::DataRulesTest {
  protected:
    // A salesman signs on, and the header shows the key list's current contract before each test.
    void SetUp() override {
        DataRulesTest::SetUp();
        signOn(test::salesman());
        open();
        dm.setView(&view);
        dm.showKeyListContract();
    }
    // shown() reads the number in the header table. keyAt() reads it at the key list's current
    // row. The two must agree after a move.
    QString shown() { return gbk::rtrim(dm.tbA.field(QStringLiteral("orderno")).text()); }
    QString keyAt() { return gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()); }
    AnsweringView search;
};

TEST_F(SearchCommand, MovesToTheFirstNumberBeginningWithTheAnswerOrBack) {
    const QString first = keyAt();
    ASSERT_EQ(shown(), first);
    // S101's own contracts only: a number of his, typed in lower case, is found.
    QString target;
    const int f = dm.qrKey.fieldIndex(QStringLiteral("orderno"));
    // Walks up from the last row and stops before row 0, so the target is the last non-empty
    // number and differs from the starting one.
    for (int row = dm.qrKey.recordCount() - 1; row > 0 && target.isEmpty(); --row)
        target = gbk::rtrim(dm.qrKey.rowValue(row, f).toString());
    search.answers = {target.toLower()};
    search::contractSearch(dm, search);
    EXPECT_EQ(keyAt(), target);
    EXPECT_EQ(shown(), target);

    // A number of another salesman's lies outside the scope: back, with the message.
    search.answers = {QStringLiteral("PS201")};
    search::contractSearch(dm, search);
    // A number outside the salesman's scope gives one info message. Both the key list and the
    // header stay on the previous target.
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{QStringLiteral("无此合同号！")});
    EXPECT_EQ(keyAt(), target);
    EXPECT_EQ(shown(), target);

    // Blank answers and cancel do nothing and say nothing.
    dialogs.messages.clear();
    // Three spaces, an empty string and a cancel: none of them moves or says anything.
    search.answers = {QStringLiteral("   "), QString(), std::nullopt};
    for (int i = 0; i < 3; ++i) search::contractSearch(dm, search);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(keyAt(), target);
    // Five showings in all: one for the target, one for PS201, three for the blanks and cancel.
    // The key selector is raised on each of them, cancel included.
    EXPECT_EQ(search.shown, 5);
    EXPECT_EQ(search.raised, 5);
}

TEST_F(SearchCommand, RefusedWhileTheHeaderIsEdited) {
    // One of S101's contracts that is open to his input.
    for (int row = 0; row < dm.qrKey.recordCount() && !state::mainState().input_enabled; ++row) {
        dm.qrKey.moveTo(row);
        dm.showKeyListContract();
    }
    ASSERT_TRUE(state::mainState().input_enabled);
    const QString before = keyAt();
    // With the header in edit mode the search is refused before its dialog opens. The cancel at
    // the end leaves the table out of edit mode.
    dm.tbA.edit();
    search.answers = {QStringLiteral("PS")};
    search::contractSearch(dm, search);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请存盘或放弃存盘后再执行该操作!")});
    EXPECT_EQ(search.shown, 0) << "the dialog does not open";
    EXPECT_EQ(keyAt(), before);
    dm.tbA.cancel();
}

// ---- the dialog ----

class SearchDialog : public test::DataRulesTest {
  protected:
    void SetUp() override {
        DataRulesTest::SetUp();
        signOn({});
        open();
        // The dialog is built over the data module for the whole company's scope.
        form = std::make_unique<TfmSearch>(&dm);
    }
    template <class T>
    T* child(const char* name) {
        // A missing widget is reported with its name.
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::unique_ptr<TfmSearch> form;
};

TEST_F(SearchDialog, BoxesTickThemselvesAndEverythingStaysBetweenShowings) {
    auto* numc = child<QLineEdit>("edNumc");
    auto* cbNumc = child<QCheckBox>("cbNumc");
    auto* supplier = child<QComboBox>("ListSupplier");
    auto* cbSupplier = child<QCheckBox>("cbSupplier");
    auto* from = child<QDateEdit>("dtInputFrom");
    auto* cbFrom = child<QCheckBox>("cbInputFrom");
    // The from-date starts at 2002-05-31, with every box unticked.
    EXPECT_EQ(from->date(), QDate(2002, 5, 31));
    EXPECT_FALSE(cbNumc->isChecked() || cbSupplier->isChecked() || cbFrom->isChecked());

    numc->setText(QStringLiteral("26HF"));
    EXPECT_TRUE(cbNumc->isChecked());
    numc->setText(QStringLiteral("  "));
    EXPECT_FALSE(cbNumc->isChecked()) << "a blank text unticks";
    // Any date change ticks the box. Setting the date back does not untick it.
    from->setDate(QDate(2026, 3, 1));
    from->setDate(QDate(2002, 5, 31));
    EXPECT_TRUE(cbFrom->isChecked()) << "a date changed and set back stays ticked";

    form->show();
    ASSERT_GT(supplier->count(), 0) << "the list is filled at each showing";
    const int suppliers = supplier->count();
    // Typing a supplier ticks its box. Unticking it by hand then holds across a hide and show.
    supplier->setEditText(supplier->itemText(0));
    EXPECT_TRUE(cbSupplier->isChecked());
    cbSupplier->setChecked(false);  // by hand
    form->hide();
    form->show();
    EXPECT_EQ(supplier->count(), suppliers) << "filled again, not added to";
    EXPECT_EQ(supplier->currentText(), supplier->itemText(0)) << "the typed text stays";
    EXPECT_FALSE(cbSupplier->isChecked()) << "refilling ticks nothing";
    EXPECT_TRUE(cbFrom->isChecked());
    form->hide();
}

// The pickers write their dates as the rest of the module does, in the settings of the run
// they are shown in; the dates and the ticks stay as they were.
TEST_F(SearchDialog, DatePickersWriteTheModulesDateForm) {
    const ui::DateSettings saved = ui::dateSettings();
    auto* from = child<QDateEdit>("dtInputFrom");
    auto* to = child<QDateEdit>("dtInputTo");
    to->setDate(QDate(2026, 3, 5));
    child<QCheckBox>("cbInputTo")->setChecked(false);
    // The separator stands in for the format's slashes: '.' gives 2002.05.31. The run's settings
    // are read at each showing and restored at the end.
    for (const char separator : {'.', '/'}) {
        ui::dateSettings().shortFormat = QStringLiteral("yyyy/MM/dd");
        ui::dateSettings().separator = QLatin1Char(separator);
        form->show();
        const QString dot = separator == '.' ? "2002.05.31" : "2002/05/31";
        EXPECT_EQ(from->text(), dot);
        EXPECT_EQ(to->text(), ui::formatDate(QDate(2026, 3, 5)));
        EXPECT_EQ(from->date(), QDate(2002, 5, 31));
        EXPECT_EQ(to->date(), QDate(2026, 3, 5));
        // Reformatting on show ticks neither box. cbInputTo stays as it was unticked by hand after
        // its date was set.
        EXPECT_FALSE(child<QCheckBox>("cbInputFrom")->isChecked());
        EXPECT_FALSE(child<QCheckBox>("cbInputTo")->isChecked());
        form->hide();
    }
    ui::dateSettings() = saved;
}

TEST_F(SearchDialog, ListPickAndAnswer) {
    // Button1Click fills the list from the dialog's conditions. More than one row is needed,
    // because the pick below takes row 1.
    form->Button1Click();
    ASSERT_TRUE(dm.qrOrderList.active());
    ASSERT_GT(dm.qrOrderList.recordCount(), 1);
    auto* grid = child<QTableView>("DBGrid1");
    EXPECT_EQ(grid->model()->columnCount(), 9);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("要货单号"));
    EXPECT_EQ(grid->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("输入日期"));

    // A picture of the dialog with its list when CORVANE_SCREENSHOTS names a folder.
    if (!qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOTS")) {
        // Searching for one export number and typing a lower-case number just before the picture
        // is taken. The export-number box is cleared and the list refilled afterwards, so the
        // checks below see the full list.
        child<QLineEdit>("edNumc")->setText(QStringLiteral("26HF-E0001"));
        form->Button1Click();
        child<QLineEdit>("Edit1")->setText(QStringLiteral("ps101e26"));
        form->show();
        form->grab().save(qEnvironmentVariable("CORVANE_SCREENSHOTS") + "/search-dialog.png");
        form->hide();
        child<QLineEdit>("edNumc")->clear();
        form->Button1Click();
    }
    dm.qrOrderList.moveTo(1);
    const QString picked = gbk::rtrim(dm.qrOrderList.value(QStringLiteral("orderno")).toString());
    // A double-click on the list makes the picked row's number the answer and accepts the dialog.
    form->DBGrid1DblClick();
    EXPECT_EQ(form->answer(), picked);
    EXPECT_EQ(form->result(), QDialog::Accepted);

    child<QLineEdit>("Edit1")->setText(QStringLiteral("abc"));
    // The OK button's answer is upper-cased: "abc" gives "ABC". Cancel rejects but keeps that
    // text.
    form->BitBtn1Click();
    EXPECT_EQ(form->answer(), QStringLiteral("ABC"));
    form->BitBtn2Click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(form->answer(), QStringLiteral("ABC")) << "cancel keeps the text";

    dm.qrOrderList.close();
    child<QLineEdit>("Edit1")->setText(QStringLiteral("x"));
    // With the list closed the double-click picks nothing, so answer() gives the edit's "x" as
    // typed.
    form->DBGrid1DblClick();
    EXPECT_EQ(form->answer(), QStringLiteral("x")) << "nothing to pick in a closed list";
}

}  // namespace
