// The main window driven as a user drives it: the real module started in-process on a demo
// library, offscreen, with scripted answers to every message.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/db/gbk.h"
#include "platform/ui/data_link.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_navigator.h"
#include "state/main_state.h"
#include "support/running_module.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// Compared word for word with the info message the window shows when a move between contracts is
// asked during an unsaved edit, so the module's wording and this text must change together.
const QString kSaveOrDiscard = QStringLiteral("请存盘或放弃存盘后再执行该操作!");

// Types text as an input method sends it, one character at a time.
void typeText(QWidget* w, const QString& text) {
    // One commit per character lets the field's length limit act character by character, so the
    // text stops at the last character that still fits instead of the whole string being judged at
    // once.
    for (const QChar ch : text) {
        // A commit string with no preedit is inserted into the editor directly, as a finished
        // input-method word would be.
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        // sendEvent delivers synchronously, so each character is in the widget before the next is
        // sent and no event loop has to run.
        QApplication::sendEvent(w, &commit);
    }
}

// S101 on his own contracts.
const test::SignOn kSalesman{
    .rights = "S101SW", .scope = "S", .scopeCode = "S101", .salerDepart = "01"};
// The whole library, writable, for moving between contracts of every state.
const test::SignOn kCompanyWriter{.salerDepart = "01"};
// M001, manager of department 01, with the rights given.
test::SignOn deptManager(const char* rights, const char* op = "W") {
    // Fields not named here keep the SignOn defaults; only the rights string and the operation
    // type vary between the manager cases, with "W" when no type is given.
    return {.user = "M001",
            .userName = "刘洋",
            .rights = rights,
            .scope = "D",
            .scopeCode = "01",
            .opType = op,
            .salerDepart = "01"};
}

// Built on RunningModuleTest, which runs the real module; the helpers below reach the window
// through fmMain() and the datasets through dm(), so every check reads the same state the window
// shows.
class MainWindow : public test::RunningModuleTest {
  protected:
    static TfmMain* w() { return fmMain(); }
    template <class T = QWidget>
    static T* child(const char* name) {
        // findChild searches all descendants by object name, so panels and pages nested deep in
        // the window are found too; a missing name is reported with the name itself.
        T* c = w()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Shadows the base start so that messages raised while the module signs on are cleared and do
    // not count against the empty-message checks.
    void start(const test::SignOn& s) {
        RunningModuleTest::start(s);
        dialogs.messages.clear();
    }
    void sql(const QString& statement) {
        // Goes to the demo database on a connection of its own, past the module, so the window
        // only sees the change once it reads again (a later start or a reopen of the key list).
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    // Shows a contract as the search command does.
    void showContract(const QString& orderno) {
        // fcVwKeyLocate reports whether the number was found; the assertion stops the test rather
        // than checking a contract that was never shown.
        ASSERT_TRUE(w()->fcVwKeyLocate(orderno)) << orderno.toStdString();
        // The header table must have followed the key list, not only the selector.
        ASSERT_EQ(shownOrderno(), orderno);
    }
    // The header table's number (what the controls show) against the key list's number (where
    // navigation stands); tests compare the two to prove the header keeps step with the list.
    static QString shownOrderno() { return dm().tbA.field(QStringLiteral("orderno")).text(); }
    static QString keyOrderno() { return dm().qrKey.field(QStringLiteral("orderno")).text(); }
};

// Table-driven: each case gives a sign-on, whether the history library is viewed, the expected
// visibility of the apply, update and sign buttons, the sign button's tooltip and whether input
// must be locked.
TEST_F(MainWindow, ApprovalButtonsFollowRightsAndView) {
    const struct {
        test::SignOn signOn;
        bool history;
        bool apply, update, sign;
        const char* hint;
        bool locked;
    } cases[] = {
        {kSalesman, false, true, true, false, "经理签字", false},
        {deptManager("**01DW**01DN"), true, false, false, false, "经理签字", true},
        {deptManager("**01DW**01DN"), false, true, true, true, "经理签字", false},
        {{.user = "F001",
          .userName = "赵敏",
          .depart = "09",
          .rights = "****CR****CH",
          .scope = "C",
          .opType = "R",
          .salerDepart = "09"},
         false,
         true,
         false,
         true,
         "财务审核",
         true},
        {deptManager("**01DW**01DN****CH"), false, true, true, true, "财务审核", false},
        {deptManager("**01DR**01DN", "R"), false, true, false, true, "经理签字", true},
    };
    // Each case starts the module afresh and closes the window at the end, so no case inherits
    // buttons or state from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signOn.rights.toStdString() + (c.history ? " history" : ""));
        start(c.signOn);
        if (c.history) {
            // The history flag lives in the shared main state, so the module is restarted for the
            // window to be built again under it.
            mainState().view_history = 1;
            ASSERT_TRUE(module().restart());
        }
        // isVisibleTo asks relative to the window, which gives the same answer whether or not the
        // offscreen window is itself shown.
        EXPECT_EQ(child<QToolButton>("spApply")->isVisibleTo(w()), c.apply);
        EXPECT_EQ(child<QToolButton>("spUpdate")->isVisibleTo(w()), c.update);
        EXPECT_EQ(child<QToolButton>("sp_sign")->isVisibleTo(w()), c.sign);
        EXPECT_EQ(child<QToolButton>("sp_sign")->toolTip(), QString::fromUtf8(c.hint));
        // The library's own lock: read-only libraries are always locked.
        if (c.locked) {
            // Only the locked cases are asserted; an unlocked case makes no claim about
            // input_enabled.
            EXPECT_FALSE(mainState().input_enabled);
        }
        // Navigation, preview, history and exit are expected for every sign-on in the table.
        for (const char* always : {"tbfirst", "tbnext", "ToolbarButton971", "ToolbarButton973",
                                   "btpreview", "btViewHistory", "spExit"})
            EXPECT_TRUE(child<QToolButton>(always)->isVisibleTo(w())) << always;
        w()->close();
    }
}

TEST_F(MainWindow, SignaturePasswordIsTheUsersOwnOrNone) {
    start(deptManager("**01DW**01DN"));
    // "Y" means the manager may sign; the password itself is checked against the kernel's users
    // table read directly.
    EXPECT_EQ(mainState().can_sign, QStringLiteral("Y"));
    QSqlQuery q(demo().open(QStringLiteral("miskernel")));
    ASSERT_TRUE(q.exec(QStringLiteral("select sign_password from users where UserID='M001'")) &&
                q.next());
    // The state holds the password as an integer, so the stored value is compared after toInt.
    EXPECT_EQ(mainState().user_sign_password, q.value(0).toInt());
    w()->close();

    // A manager the kernel does not know: no other user's password stands in.
    test::SignOn unknown = deptManager("**01DW**01DN");
    unknown.user = "M009";
    unknown.userName = "无名";
    start(unknown);
    EXPECT_EQ(mainState().can_sign, QStringLiteral("Y"));
    // -1 marks that no password was found for this user.
    EXPECT_EQ(mainState().user_sign_password, -1);
}

// Only the upper-case scope "S" shows the insert button; the lower-case "s" case checks that the
// comparison is exact.
TEST_F(MainWindow, NewContractButtonOnlyInSalesmanScope) {
    const struct {
        const char* scope;
        const char* code;
        bool shown;
    } cases[] = {{"S", "S101", true}, {"s", "S101", false}, {"D", "01", false}, {"C", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        start({.scope = c.scope, .scopeCode = c.code, .salerDepart = "01"});
        auto* nav = child<ui::DbNavigator>("DBNavigator971");
        EXPECT_EQ(nav->button(ui::DbNavigator::Insert)->isVisibleTo(w()), c.shown);
        // Delete, post and cancel stay visible in every scope; only insert depends on it.
        for (auto b : {ui::DbNavigator::Delete, ui::DbNavigator::Post, ui::DbNavigator::Cancel})
            EXPECT_TRUE(nav->button(b)->isVisibleTo(w()));
        w()->close();
    }
}

TEST_F(MainWindow, InputLockByContractState) {
    // Set before start so that the contract the window reads has a finance check and no other
    // signature.
    sql(QStringLiteral(
        "update ordera set sign_checker='F001' where rtrim(orderno)='PS101E26000001'"));
    // The whole-company writer can move to contracts of every state without a scope refusing them.
    start(kCompanyWriter);
    const struct {
        const char* orderno;
        bool locked;
    } cases[] = {
        {"PS201E26000007", true},   // another user's
        {"PS101E25000010", true},   // manager's signature
        {"PS101J26000003", true},   // pending letter "W"
        {"PS101E26000001", false},  // finance check only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orderno);
        showContract(QString::fromLatin1(c.orderno));
        // The lock is decided per contract as it is shown, not once at start.
        EXPECT_EQ(mainState().input_enabled, !c.locked);
        // Buttons that change the contract follow the lock, while the data-aware edit below stays
        // enabled and refuses the change itself.
        for (const char* b :
             {"SpeedButton1", "btSetDate", "btnote1", "btnote3", "btInsertAll", "btReadPrice"})
            EXPECT_EQ(child(b)->isEnabled(), !c.locked) << b;
        // Data-aware controls stay usable: the lock refuses the change, not the control.
        EXPECT_TRUE(child("DBEdit29")->isEnabled());
    }
    // Moving onto a locked contract shows no message.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindow, TypingUnderTheLockChangesNothingAndShowsNothing) {
    start(kCompanyWriter);
    showContract(QStringLiteral("PS101E25000010"));
    ASSERT_FALSE(mainState().input_enabled);
    auto* site = child<QLineEdit>("DBEdit29");
    // Kept to prove the keystrokes below leave the text exactly as it was.
    const QString before = site->text();
    site->setFocus();
    QTest::keyClicks(site, QStringLiteral("XY"));
    EXPECT_EQ(site->text(), before);
    // The memo is on the terms page, which the user opens to reach it.
    child<QTabWidget>("PageControl1")->setCurrentWidget(child("TabSheet2"));
    auto* memo = child<QPlainTextEdit>("DBMemo3");
    const QString memoBefore = memo->toPlainText();
    QTest::keyClicks(memo, QStringLiteral("Z"));
    EXPECT_EQ(memo->toPlainText(), memoBefore);
    auto* complete = child<QCheckBox>("DBCheckBox1");
    const bool wasChecked = complete->isChecked();
    // The click is undone by the lock, so the box ends in its earlier state.
    complete->click();
    EXPECT_EQ(complete->isChecked(), wasChecked);
    // Delete on both the header and the line navigator must be refused silently: no row gone,
    // nothing pending and no message.
    child<ui::DbNavigator>("DBNavigator971")->press(ui::DbNavigator::Delete);
    child<ui::DbNavigator>("DBNavigator4")->press(ui::DbNavigator::Delete);
    EXPECT_EQ(dm().tbA.state(), db::Dataset::Browse);
    EXPECT_EQ(dm().tbA.recordCount(), 1);
    EXPECT_FALSE(dm().TbB.updatesPending());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindow, ShowsTheContractInItsControls) {
    start(kCompanyWriter);
    showContract(QStringLiteral("PS101E25000011"));
    // A saved contract's number cannot be typed over; a new one's can, as the new-contract test
    // checks.
    EXPECT_EQ(child<QLineEdit>("dbedKey")->text(), QStringLiteral("PS101E25000011"));
    EXPECT_TRUE(child<QLineEdit>("dbedKey")->isReadOnly());
    EXPECT_EQ(child<QComboBox>("DBLookupComboBox1")->currentText(), QStringLiteral("25HF-E0003"));
    // Only the buyer's code at the start of the text is compared.
    EXPECT_EQ(child<QComboBox>("dblkbuyer")->currentText().left(5), QStringLiteral("F0002"));
    EXPECT_EQ(child<QLineEdit>("DBEdit29")->text(), QStringLiteral("宁波"));
    // Dates in the format set when the window showed.
    EXPECT_TRUE(child<QLineEdit>("DBEdit1")->text().startsWith(QStringLiteral("2025.03.")));
    EXPECT_EQ(child<QLabel>("lbSaler")->text(), QStringLiteral("张伟"));
    // The caption prefix is part of the label text, followed by the signer's name; a contract with
    // no general manager signature leaves that label empty.
    EXPECT_EQ(child<QLabel>("lbManagerSign")->text(), QStringLiteral("经理签字：刘洋"));
    EXPECT_EQ(child<QLabel>("lbCheckerSign")->text(), QStringLiteral("财务：赵敏"));
    EXPECT_EQ(child<QLabel>("lbGmanagerSign")->text(), QString());
    EXPECT_TRUE(child<QLabel>("lbManagerSign")->font().italic());
    // Computed fields are read-only and out of the tab chain: TabFocus cleared means Tab skips
    // them.
    for (const char* grey : {"DBEdit2", "DBEdit22", "DBEdit3", "DBEdit1", "DBAmount"}) {
        EXPECT_TRUE(child<QLineEdit>(grey)->isReadOnly()) << grey;
        EXPECT_EQ(child(grey)->focusPolicy() & Qt::TabFocus, 0) << grey;
    }

    auto* grid = child<QTableView>("dbgrid1");
    const QStringList captions = {"序号",     "货号",   "中文品名", "数量",   "单位",
                                  "单价",     "金额",   "退税额",   "净成本", "打印货号",
                                  "打印数量", "退税率", "海关编码"};
    ASSERT_EQ(grid->model()->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), captions.at(c));
    // The width of the goods-number column, in pixels.
    EXPECT_EQ(grid->columnWidth(1), 127);
    EXPECT_EQ(grid->model()->rowCount(), dm().TbB.recordCount());
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("10"));
    // Column 6 (amount) is computed, so not editable; column 5 (price) is typed.
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 6)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->model()->flags(grid->model()->index(0, 5)) & Qt::ItemIsEditable);
}

// Each line's drawback and net cost (amount less drawback), computed as the totals count
// them, follow the line and the header as they are typed, and are never typed into.
TEST_F(MainWindow, LinesShowTheirDrawbackAndNetCost) {
    start(kCompanyWriter);
    showContract(QStringLiteral("PS101E26000001"));
    auto* grid = child<QTableView>("dbgrid1");
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->headerData(7, Qt::Horizontal).toString(), QStringLiteral("退税额"));
    ASSERT_EQ(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral("净成本"));
    const db::Dataset& b = dm().TbB;
    // Duplicates the demo's incr_tax_rate; if the demo's rate changes, this figure must change
    // with it.
    const double factor = 1.17;  // the demo's incr_tax_rate
    // Recomputes a row from the dataset as drawback = rate × amount / factor / 100: quantity 100
    // at 11.7 is 1170, at rate 13 the drawback is 13 × 1170 / 1.17 / 100 = 130 and the net cost
    // 1040.
    auto expectRow = [&](int row, bool earns) {
        const double amount = b.rowValue(row, b.fieldIndex("quantity")).toDouble() *
                              b.rowValue(row, b.fieldIndex("price")).toDouble();
        const double drawback = earns ? b.rowValue(row, b.fieldIndex("drawback_rate")).toDouble() *
                                            amount / factor / 100
                                      : 0.0;
        // Formatted through ui::formatMoney so the expected text rounds and groups exactly as the
        // grid's does.
        EXPECT_EQ(m->index(row, 7).data().toString(), ui::formatMoney(drawback)) << row;
        EXPECT_EQ(m->index(row, 8).data().toString(), ui::formatMoney(amount - drawback)) << row;
    };
    ASSERT_GT(m->rowCount(), 1);
    for (int row = 0; row < m->rowCount(); ++row) {
        expectRow(row, true);
        for (int column : {7, 8}) {
            const QModelIndex cell = m->index(row, column);
            EXPECT_FALSE(m->flags(cell) & Qt::ItemIsEditable);
            EXPECT_EQ(cell.data(Qt::TextAlignmentRole).toInt(),
                      int(Qt::AlignRight | Qt::AlignVCenter));
        }
    }
    // Digits with comma grouping and exactly two decimals.
    EXPECT_TRUE(
        m->index(0, 7).data().toString().contains(QRegularExpression("^[\\d,]+\\.\\d\\d$")));

    // A changed price shows in its line at once; a trade method without drawback in every line.
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    dm().TbB.first();
    dm().TbB.edit();
    // The value is set without posting: the grid must show the unposted price in its line at once.
    dm().TbB.setValue(QStringLiteral("price"), 100.0);
    expectRow(0, true);
    // Net cost written out: 100 × quantity × (1 − rate / factor / 100), the same as amount less
    // drawback.
    EXPECT_EQ(m->index(0, 8).data().toString(),
              ui::formatMoney(
                  100.0 * b.rowValue(0, b.fieldIndex("quantity")).toDouble() *
                  (1 - b.rowValue(0, b.fieldIndex("drawback_rate")).toDouble() / factor / 100)));
    EXPECT_FALSE(changed.isEmpty()) << "the view is told, not only the model";
    // edit() is called only if the header is not already in edit.
    if (!dm().tbA.editing()) dm().tbA.edit();
    dm().tbA.setValue(QStringLiteral("trade_method"), QStringLiteral("B"));
    for (int row = 0; row < m->rowCount(); ++row) expectRow(row, false);
    // Cancelling restores the stored trade method, and with it the drawback on every line.
    dm().tbA.cancel();
    for (int row = 0; row < m->rowCount(); ++row) expectRow(row, true);
}

TEST_F(MainWindow, HeaderFieldTakesNoMoreThanItsColumnInGbkBytes) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    ASSERT_TRUE(mainState().input_enabled);
    // 13 characters of two GBK bytes each make 26 bytes; only the first 10, 20 bytes, fit
    // char(20), so the last three are refused.
    auto* site = child<QLineEdit>("DBEdit29");  // sign_site char(20)
    // Focus only takes inside the active window, even offscreen.
    QApplication::setActiveWindow(w());
    site->setFocus();
    site->selectAll();
    typeText(site, QStringLiteral("宁波市北仑区大碶街道高新路"));
    EXPECT_EQ(site->text(), QStringLiteral("宁波市北仑区大碶街道"));
    // Tab leaves the field, which hands its text to the dataset; the check then reads what the
    // dataset kept, not only the widget.
    QTest::keyClick(site, Qt::Key_Tab);
    EXPECT_TRUE(dm().tbA.editing());
    EXPECT_EQ(dm().tbA.field(QStringLiteral("sign_site")).text(),
              QStringLiteral("宁波市北仑区大碶街道"));
    // Cancelled so the cut-down text is not saved and later tests find the demo unchanged.
    dm().tbA.cancel();
}

TEST_F(MainWindow, NextDuringAnEditIsRefusedWithTheMessage) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    // The key list's row before the refused move, to prove it does not move.
    const int row = dm().qrKey.recNo();
    auto* site = child<QLineEdit>("DBEdit29");
    site->setFocus();
    QTest::keyClicks(site, QStringLiteral("X"));
    ASSERT_TRUE(dm().tbA.editing());

    child<QToolButton>("tbnext")->click();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSaveOrDiscard});
    EXPECT_TRUE(dm().tbA.editing());
    EXPECT_EQ(shownOrderno(), QStringLiteral("PS101E26000001"));
    EXPECT_EQ(dm().qrKey.recNo(), row);
    // The typed character is still in the field: the refusal keeps the edit as it was.
    EXPECT_TRUE(site->text().endsWith(QLatin1Char('X')));
    dm().tbA.cancel();
}

TEST_F(MainWindow, SelectorAndKeyListStayInStep) {
    start(kCompanyWriter);
    auto* key = child<QComboBox>("vwKey");
    db::Query& qrKey = dm().qrKey;
    ASSERT_GT(qrKey.recordCount(), 5);
    EXPECT_EQ(key->count(), qrKey.recordCount());
    EXPECT_EQ(key->currentIndex(), qrKey.recNo());
    // Entries are the key list's orderno_list with trailing spaces trimmed under GBK rules.
    EXPECT_EQ(
        key->itemText(2),
        gbk::rtrim(qrKey.rowValue(2, qrKey.fieldIndex(QStringLiteral("orderno_list"))).toString()));

    // A choice in the selector moves the key list and shows that contract.
    key->setCurrentIndex(4);
    EXPECT_EQ(qrKey.recNo(), 4);
    EXPECT_EQ(shownOrderno(), keyOrderno());

    // A move of the key list moves the selection.
    child<QToolButton>("tbprior")->click();
    EXPECT_EQ(key->currentIndex(), 3);
    EXPECT_EQ(shownOrderno(), keyOrderno());
    // A prefix of a number is enough to locate: the first contract that starts with it is taken.
    w()->prVwKeyLocate(QStringLiteral("PS201E10"));
    EXPECT_EQ(key->currentIndex(), qrKey.recNo());
    EXPECT_EQ(keyOrderno(), QStringLiteral("PS201E10000002"));

    // Re-opened with fewer rows, the entries are rebuilt and the current one selected.
    sql(QStringLiteral("delete from ordera where rtrim(orderno) like 'PS102%'"));
    // Reopened by hand so the key list reads again after the deletion made directly in the
    // database.
    qrKey.close();
    qrKey.open();
    EXPECT_EQ(key->count(), qrKey.recordCount());
    // After a reopen the first entry is current and selected.
    EXPECT_EQ(key->currentIndex(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindow, SelectorDropDownShowsTheCurrentEntryReadably) {
    start(kCompanyWriter);
    auto* key = child<QComboBox>("vwKey");
    key->setCurrentIndex(2);
    key->showPopup();
    QAbstractItemView* view = key->view();
    ASSERT_TRUE(view->isVisible());
    // Grabs what is drawn in the popup's viewport, the entry as the user sees it.
    const QImage shot = view->viewport()->grab().toImage();
    // Cut to the image so no pixel outside the grab is read.
    const QRect entry = view->visualRect(view->model()->index(2, 0)) & shot.rect();
    key->hidePopup();

    // The entry's background is its commonest colour, its text the colour that stands out
    // most from it; their contrast ratio must be that of readable text (4.5).
    auto luminance = [](QRgb c) {
        // Each sRGB channel is linearised, then weighted 0.2126, 0.7152 and 0.0722; white gives 1,
        // black 0.
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    auto contrast = [&](QRgb a, QRgb b) {
        const double la = luminance(a), lb = luminance(b);
        // Lighter over darker, each plus 0.05: black on white is 1.05 / 0.05 = 21, a colour
        // against itself 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    QHash<QRgb, int> counts;
    for (int y = entry.top(); y <= entry.bottom(); ++y)
        for (int x = entry.left(); x <= entry.right(); ++x) ++counts[shot.pixel(x, y)];
    ASSERT_FALSE(counts.isEmpty());
    // The commonest pixel colour in the entry is taken as its background.
    QRgb background = counts.constBegin().key();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > counts[background]) background = it.key();
    // Starts at 1, the contrast of a colour with itself, and keeps the highest ratio of any colour
    // in the entry against the background.
    double best = 1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        best = std::max(best, contrast(background, it.key()));
    EXPECT_GE(best, 4.5) << "entry drawn on " << QColor(background).name().toStdString();
}

TEST_F(MainWindow, SelectorChoiceDuringAnEditKeepsTheEditedContract) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    const QString edited = shownOrderno();
    dm().tbA.edit();
    auto* key = child<QComboBox>("vwKey");
    // A target different from the current entry, so the change is a real move.
    const int target = key->currentIndex() == 0 ? 1 : 0;
    key->setCurrentIndex(target);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSaveOrDiscard});
    // The list and the selector have moved; the header still holds the edit.
    EXPECT_EQ(dm().qrKey.recNo(), target);
    EXPECT_TRUE(dm().tbA.editing());
    EXPECT_EQ(shownOrderno(), edited);

    // Once the edit is given up, the next navigation shows the key list's contract.
    dm().tbA.cancel();
    // With the edit given up, any navigation brings the header back into step with the key list.
    child<QToolButton>("tbfirst")->click();
    EXPECT_EQ(shownOrderno(), keyOrderno());
}

// Clicking past either end leaves the row where it is; the header and the selector follow every
// step.
TEST_F(MainWindow, NavigationButtonsStopAtBothEnds) {
    start(kSalesman);
    db::Query& qrKey = dm().qrKey;
    const int last = qrKey.recordCount() - 1;
    const struct {
        const char* button;
        int row;
    } steps[] = {{"tblast", last}, {"tbnext", last}, {"tbprior", last - 1},
                 {"tbfirst", 0},   {"tbprior", 0},   {"tbnext", 1}};
    for (const auto& s : steps) {
        child<QToolButton>(s.button)->click();
        EXPECT_EQ(qrKey.recNo(), s.row) << s.button;
        EXPECT_EQ(shownOrderno(), keyOrderno()) << s.button;
        EXPECT_EQ(child<QComboBox>("vwKey")->currentIndex(), s.row) << s.button;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindow, EnterStartsANewLineInMemosAndMovesOnElsewhere) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    QApplication::setActiveWindow(w());
    auto* pages = child<QTabWidget>("PageControl1");
    // Index 1 holds the memo; index 0 holds the header's line edits.
    pages->setCurrentIndex(1);
    auto* memo = child<QPlainTextEdit>("DBMemo3");
    memo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo);
    const int lines = memo->blockCount();
    // In a memo Return adds a line and focus stays.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->blockCount(), lines + 1);

    pages->setCurrentIndex(0);
    auto* site = child<QLineEdit>("DBEdit29");
    site->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), site);
    // In a line edit Return moves focus on to the next field, here the signing date.
    QTest::keyClick(site, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child("DBEdSignDate"));
    // Cancels whatever the keys above changed, so nothing is left in edit.
    dm().tbA.cancel();
}

TEST_F(MainWindow, LinePanelReturnDropsALineWithoutGoodsNumberAndKeepsOneWithIt) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    db::Table& lines = dm().TbB;
    const int before = lines.recordCount();
    auto* panel = child("PanelB");

    // The same line is tried twice: once left without a goods number, then with one typed.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "goods number typed" : "no goods number");
        // Appended straight on the dataset with sequence 90, then opened in the panel by the
        // double-click.
        lines.append();
        lines.setValue(QStringLiteral("sequence"), 90);
        w()->dbgrid1DblClick();
        EXPECT_TRUE(panel->isVisible());
        if (typed) QTest::keyClicks(child<QLineEdit>("DBEdNumg"), QStringLiteral("nk-90"));
        // The panel's return button closes the panel and leaves the lines out of edit either way.
        child<QPushButton>("button1")->click();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(lines.editing());
        // Only the pass with a goods number keeps its line; the other is dropped.
        EXPECT_EQ(lines.recordCount(), before + (typed ? 1 : 0));
    }
    // Typed in lower case, the goods number is found in upper case.
    EXPECT_TRUE(lines.locate(QStringLiteral("goodno"), QStringLiteral("NK-90")));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Cancelling the header leaves the database as the demo had it.
    dm().tbA.cancel();
}

TEST_F(MainWindow, LocateThatFindsNothingShowsTheLastContract) {
    start(kCompanyWriter);
    db::Query& qrKey = dm().qrKey;
    ASSERT_GT(qrKey.recordCount(), 1);
    // No number starts with "ZZ": the locate reports failure, the key list ends on its last row
    // and the header follows it there.
    EXPECT_FALSE(w()->fcVwKeyLocate(QStringLiteral("ZZ")));
    EXPECT_EQ(qrKey.recNo(), qrKey.recordCount() - 1);
    EXPECT_EQ(shownOrderno(), keyOrderno());
    EXPECT_EQ(mainState().key_list_ready, 1);
    EXPECT_TRUE(child("vwKey")->isVisible());
}

TEST_F(MainWindow, LineNavigatorInsertOpensTheInsertPanelAndDoubleClicksAddLines) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    const int before = dm().TbB.recordCount();
    child<ui::DbNavigator>("DBNavigator4")->button(ui::DbNavigator::Insert)->click();
    EXPECT_TRUE(child("PanelInsert")->isVisible());
    // Insert opens the panel of goods to choose from; no empty line is appended until a goods row
    // is chosen.
    EXPECT_EQ(dm().TbB.recordCount(), before) << "no empty line";
    auto* grid = child<ui::DbGrid>("DBGrid5");
    EXPECT_EQ(grid->model()->rowCount(), dm().QrS_Detail.recordCount());
    EXPECT_GT(dm().QrS_Detail.recordCount(), 0);
    // Each export line shows what the purchase contracts bought of its goods and what is open.
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("已收购"));
    ASSERT_EQ(m->headerData(4, Qt::Horizontal).toString(), QStringLiteral("未收购"));
    const QVariant goods = dm().QrS_Detail.rowValue(0, dm().QrS_Detail.fieldIndex("goodno"));
    // The grid's bought and open columns must match the data module's coverage for the same goods.
    const coverage::GoodsCoverage first = dm().exportCoverage(goods);
    EXPECT_EQ(m->index(0, 3).data().toString(), QString::number(first.bought, 'g', 15));
    EXPECT_EQ(m->index(0, 4).data().toString(), coverage::openText(first));
    // The demo's export contract is bought three times over: each line added asks, and the
    // line added first counts for the second.
    dialogs.answerConfirm(true);
    dialogs.answerConfirm(true);
    w()->DBGrid5DblClick();
    w()->DBGrid5DblClick();
    // The second figure is 1200 above the first: the line added first is counted before the second
    // asks.
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")),
              (QStringList{QStringLiteral("货号 HF26-101 已超过外销合同数量（外销 1200，已收购 "
                                          "3600），仍要添加吗？"),
                           QStringLiteral("货号 HF26-101 已超过外销合同数量（外销 1200，已收购 "
                                          "4800），仍要添加吗？")}));
    dialogs.messages.clear();
    EXPECT_EQ(dm().TbB.recordCount(), before + 2);
    // The last added line is still being inserted, not posted.
    EXPECT_EQ(dm().TbB.state(), db::Dataset::Insert);
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-insert.png")));
    }
    // Escape only closes the panel; the inserted line stays in its insert state.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(child("PanelInsert")->isVisible());
    EXPECT_EQ(dm().TbB.state(), db::Dataset::Insert) << "the last line is still being inserted";
    // Cancelling the header gives up the added lines too, leaving the demo unchanged.
    dm().tbA.cancel();
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindow, CalendarReturnWritesTheDateOfSigning) {
    start(kSalesman);
    showContract(QStringLiteral("PS101E26000001"));
    child<QToolButton>("SpeedButton1")->click();
    EXPECT_TRUE(child("pl2_Ord")->isVisible());
    auto* calendar = child<QCalendarWidget>("Calendar1_Ord");
    // SpeedButton5 moves one month on, keeping the day where it can: 31 January becomes 28
    // February, the last day of February 2026.
    calendar->setSelectedDate(QDate(2026, 1, 31));
    child<QToolButton>("SpeedButton5_Ord")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 2, 28));
    EXPECT_EQ(child<QLabel>("lb17_Ord")->text(), QStringLiteral("2026年2月28日"));
    calendar->setSelectedDate(QDate(2026, 5, 7));
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-calendar.png")));
    }
    // Closes the calendar panel without writing; the date selected in it is kept for the next time
    // it opens.
    child<QPushButton>("BitBtn4_Ord")->click();
    EXPECT_FALSE(dm().tbA.editing()) << "放弃 leaves the header alone";
    child<QToolButton>("SpeedButton1")->click();
    // Writes the kept selection, 7 May, to the header and closes the panel, putting the header in
    // edit.
    child<QPushButton>("btSetDate")->click();
    EXPECT_FALSE(child("pl2_Ord")->isVisible());
    ASSERT_TRUE(dm().tbA.editing());
    EXPECT_EQ(dm().tbA.value(QStringLiteral("signdate")).toDate(), QDate(2026, 5, 7));
    dm().tbA.cancel();
}

TEST_F(MainWindow, NewContractWrittenThroughTheWindowIsSavedAndListed) {
    start(kSalesman);
    const int listed = dm().qrKey.recordCount();
    child<ui::DbNavigator>("DBNavigator971")->button(ui::DbNavigator::Insert)->click();
    ASSERT_EQ(dm().tbA.state(), db::Dataset::Insert);
    EXPECT_FALSE(child<QLineEdit>("dbedKey")->isReadOnly()) << "a new number may be typed over";

    auto* numc = child<QComboBox>("DBLookupComboBox1");
    const int export14 = numc->findText(QStringLiteral("26HF-E0014"));
    ASSERT_GE(export14, 0);
    numc->setCurrentIndex(export14);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand to run the window's handler.
    emit numc->activated(export14);
    // The number is made from the chosen export contract; its sixth character must be "E".
    const QString number = child<QLineEdit>("dbedKey")->text();
    EXPECT_EQ(number.mid(5, 1), QStringLiteral("E"));

    // Two lines typed in the line panel, each closed with "返回".
    const struct {
        const char* goodno;
        const char* quantity;
        const char* price;
    } lines[] = {{"hf26-141", "2000", "38.5"}, {"hf26-142", "1500", "40.13"}};
    // Cleared here so the prices typed below stand; the add-all test turns it on.
    child<QCheckBox>("cbReadPrice")->setChecked(false);
    child<ui::DbNavigator>("DBNavigator4")->button(ui::DbNavigator::Insert)->click();
    ASSERT_TRUE(child("PanelInsert")->isVisible());
    // The demo's purchase contracts bought all of HF26-141 already: adding it asks, once.
    dialogs.answerConfirm(true);
    for (const auto& l : lines) {
        // Each pass adds one line from the goods grid, then opens it in the line panel.
        w()->DBGrid5DblClick();
        ASSERT_EQ(dm().TbB.state(), db::Dataset::Insert);
        w()->dbgrid1DblClick();
        for (const auto& [name, text] :
             {std::pair{"DBEdNumg", l.goodno}, std::pair{"dbQuantity", l.quantity},
              std::pair{"Dbprice", l.price}}) {
            auto* edit = child<QLineEdit>(name);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
            // The focused edit is committed to the dataset before focus moves on, so each typed
            // value lands in its field.
            ASSERT_TRUE(ui::commitFocusedEditor(w())) << name;
        }
        auto* perUnit = child<QComboBox>("DBComboBox5");  // "是否打印数量/单价?"
        perUnit->setCurrentIndex(perUnit->findText(QStringLiteral("Y")));
        // Emitted by hand, as for the export contract, to run the handler a user's choice would.
        emit perUnit->activated(perUnit->currentIndex());
        child<QPushButton>("button1")->click();
        EXPECT_FALSE(dm().TbB.editing());
    }
    EXPECT_EQ(dm().TbB.recordCount(), 2);
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("货号 HF26-141 已超过外销合同数量（外销 2000，已收购 "
                                         "2000），仍要添加吗？")});
    dialogs.messages.clear();
    EXPECT_EQ(child<QLabel>("lbbuy_price")->text(), QStringLiteral("购买单价"));

    // Post on the header navigator saves the header and its lines together.
    child<ui::DbNavigator>("DBNavigator971")->button(ui::DbNavigator::Post)->click();
    EXPECT_FALSE(dm().tbA.editing());
    EXPECT_TRUE(child<QLineEdit>("dbedKey")->isReadOnly());
    EXPECT_EQ(dm().qrKey.recordCount(), listed + 1);
    EXPECT_TRUE(child<QComboBox>("vwKey")->currentText().startsWith(number))
        << child<QComboBox>("vwKey")->currentText().toStdString();
    // Saved, the lines show in their number order.
    EXPECT_EQ(dm().TbB.rowValue(0, dm().TbB.fieldIndex(QStringLiteral("sequence"))).toInt(), 10);
    // 2000 x 38.5 + 1500 x 40.13 = 77000 + 60195
    EXPECT_EQ(child<QLineEdit>("DBEdit22")->text(), QStringLiteral("137,195.00"));
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    q.prepare(QStringLiteral("select count(*), sum(amount) from orderb where rtrim(orderno)=?"));
    q.addBindValue(number);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    // The database's sum is compared with a tolerance of a few ulps rather than exactly.
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 137195.0);
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-new.png")));
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.texts("info").join('|').toStdString();
}

class MainWindowOnEngines : public test::RunningModuleOnEngines {
  protected:
    template <class T = QWidget>
    static T* child(const char* name) {
        // Widgets are found through in<T> on the running window, as the engine-parametrised
        // fixture provides.
        return in<T>(fmMain(), name);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowOnEngines, test::bothEngines());

// A contract made and saved in this run, then all goods of its export contract added: the
// grid shows them, the save totals them, and the printed contract lists them.
TEST_P(MainWindowOnEngines, AllGoodsAddedToANewContractAreShownTotalledAndPrinted) {
    start(kSalesman);
    // Cleared again after start, so the single-question count below counts this test's questions
    // only.
    dialogs.messages.clear();
    child<ui::DbNavigator>("DBNavigator971")->button(ui::DbNavigator::Insert)->click();
    auto* numc = child<QComboBox>("DBLookupComboBox1");
    const int export1 = numc->findText(QStringLiteral("26HF-E0001"));
    ASSERT_GE(export1, 0);
    numc->setCurrentIndex(export1);
    emit numc->activated(export1);
    const QString number = child<QLineEdit>("dbedKey")->text().trimmed();
    // The header is saved before lines are added, so add-all works on a contract already stored.
    child<ui::DbNavigator>("DBNavigator971")->button(ui::DbNavigator::Post)->click();
    ASSERT_FALSE(dm().tbA.editing());

    child<QCheckBox>("cbReadPrice")->setChecked(true);
    // The demo's purchase contracts cover that export contract already: one question.
    dialogs.answerConfirm(true);
    child<QPushButton>("btInsertAll")->click();
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")).size(), 1);
    dialogs.messages.clear();
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    // The amount is computed by the database from quantity × price, independent of the window's
    // totals.
    q.prepare(
        QStringLiteral("select count(*), sum(quantity*price) from orderb "
                       "where rtrim(orderno)=?"));
    q.addBindValue(number);
    ASSERT_TRUE(q.exec() && q.next());
    const int lines = q.value(0).toInt();
    const double amount = q.value(1).toDouble();
    ASSERT_GT(lines, 0);
    EXPECT_EQ(dm().TbB.recordCount(), lines) << "the grid shows what was added";
    EXPECT_EQ(child<QAbstractItemView>("dbgrid1")->model()->rowCount(), lines);

    child<ui::DbNavigator>("DBNavigator971")->button(ui::DbNavigator::Post)->click();
    ASSERT_FALSE(dm().tbA.editing());
    // English grouping with two decimals, the form the total field shows: 137195 prints as
    // 137,195.00.
    const QString total = QLocale(QLocale::English).toString(amount, 'f', 2);
    EXPECT_EQ(child<QLineEdit>("DBEdit22")->text(), total) << "totals from the lines";

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("new.pdf"));
    ASSERT_TRUE(module().printPdf(number, pdf)) << Module::lastError();
    QProcess text;
    // -layout keeps the page's columns; "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // All spaces are removed so numbers and goods split by layout padding still match.
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).remove(u' ');
    q.prepare(QStringLiteral("select goodno from orderb where rtrim(orderno)=?"));
    q.addBindValue(number);
    ASSERT_TRUE(q.exec());
    while (q.next())
        EXPECT_TRUE(printed.contains(q.value(0).toString().trimmed().remove(u' ')))
            << q.value(0).toString().toStdString();
    EXPECT_TRUE(printed.contains(total)) << printed.toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.texts("info").join('|').toStdString();
    // For a person to look at, when CORVANE_SCREENSHOT_DIR names a folder.
    const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        const QString name = QStringLiteral("/corvane-add-all-") +
                             (GetParam() == db::Engine::Sqlite ? "sqlite" : "postgres");
        EXPECT_TRUE(fmMain()->grab().save(shots + name + QStringLiteral(".png")));
        QFile::remove(shots + name + QStringLiteral(".pdf"));
        EXPECT_TRUE(QFile::copy(pdf, shots + name + QStringLiteral(".pdf")));
    }
}

// Pictures of the window for a person to look at: written only when CORVANE_SCREENSHOT_DIR
// names a folder.
TEST_F(MainWindow, Screenshots) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    // Skipped, not passed, when no folder is named.
    if (dir.isEmpty()) GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR not set";
    start(kCompanyWriter);
    showContract(QStringLiteral("PS101E25000012"));
    EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-signed.png")));
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-log.png")));
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);

    showContract(QStringLiteral("PS101E26000001"));
    EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-lines.png")));
    auto* site = child<QLineEdit>("DBEdit29");
    site->setFocus();
    // Typing puts the header in edit, so the picture shows the editing state; cancelled at the end
    // so nothing is saved.
    QTest::keyClicks(site, QStringLiteral(" 2"));
    ASSERT_TRUE(dm().tbA.editing());
    w()->dbgrid1DblClick();
    EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-editing.png")));
    child("PanelB")->hide();

    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_TRUE(w()->grab().save(dir + QStringLiteral("/corvane-notes.png")));
    dm().tbA.cancel();
}

}  // namespace
