// The approval cycle through the real main window and its dialogs, offscreen: the author
// applies, the department manager and the general manager sign, the author amends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "approval/fmsign.h"
#include "data/contract_diff.h"
#include "data/data_module.h"
#include "data/signature_check.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/db/gbk.h"
#include "platform/ui/db_navigator.h"
#include "state/main_state.h"
#include "support/running_module.h"

using namespace corvane;

namespace {

// Looks a child up by object name and records a non-fatal failure naming it when it is absent, but
// still returns, so the caller gets nullptr for a missing widget. The standalone dialog test uses
// it because it has no running module fixture to supply `in`.
template <class T>
T* childOf(QObject* parent, const char* name) {
    T* c = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Every signOn shows kContract. kApplied already has an application in the demo data, so a manager
// can sign it without the author applying first.
const QString kContract = QStringLiteral("PS101E26000001");
const QString kApplied = QStringLiteral("PS101E26000002");  // applied for, nobody signed

// The three sign-ons differ in rights, scope and department. The author leaves user and userName
// at test::SignOn's defaults.
const test::SignOn kAuthor{
    .rights = "S101SW", .scope = "S", .scopeCode = "S101", .salerDepart = "01"};
// The manager's userName is what the lbManagerSign caption and the process_record entry are
// expected to carry after it signs.
const test::SignOn kManager{.user = "M001",
                            .userName = "刘洋",
                            .rights = "**01DW**01DN",
                            .scope = "D",
                            .scopeCode = "01",
                            .salerDepart = "01"};
// Company scope, with no scopeCode or salerDepart given. Its userName is expected in
// lbGmanagerSign and in process_record.
const test::SignOn kGeneral{.user = "G001",
                            .userName = "黄磊",
                            .depart = "10",
                            .rights = "****CW****CN****GM",
                            .scope = "C"};

// The fixture drives the real main window by widget object names. Through INSTANTIATE_TEST_SUITE_P
// below, each test runs once per engine.
class ApprovalWindow : public test::RunningModuleOnEngines {
  protected:
    // A new run for another user: the window closes and the host starts the module again.
    void signOn(const test::SignOn& s) {
        // The close is skipped when no window is on screen, so signOn also serves as a test's
        // first start. Every sign-on then lands on kContract.
        if (host::Module::onScreen()) fmMain()->close();
        start(s);
        showContract(kContract);
    }
    // Both helpers find their widget by object name in the main window, so a renamed control in
    // the form breaks them.
    static void click(const char* button) { in<QToolButton>(fmMain(), button)->click(); }
    static QString caption(const char* label) { return in<QLabel>(fmMain(), label)->text(); }
    // Reads one ordera column straight from the database, not from the window. The column name is
    // spliced into the SQL and only orderno is bound. Orderno is matched after rtrim because it is
    // stored padded. A SQL NULL comes back as an invalid QVariant, while an empty text comes back
    // as QVariant(QString()), so isNull checks and the empty backup_n check can tell the two
    // apart.
    QVariant stored(const QString& column, const QString& orderno = kContract) {
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        q.prepare(QStringLiteral("select %1 from ordera where rtrim(orderno)=?").arg(column));
        q.addBindValue(orderno);
        // A missing row records a failure and falls through to an invalid value, so the caller's
        // own comparison fails as well.
        if (!q.exec() || !q.next()) ADD_FAILURE() << column.toStdString();
        return q.value(0).isNull() ? QVariant() : QVariant(gbk::rtrim(q.value(0).toString()));
    }
    // Saves a picture of a window when CORVANE_SCREENSHOTS names a folder.
    static void screenshot(QWidget* w, const QString& name) {
        // Does nothing unless the variable names a folder. grab renders the widget even offscreen.
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    // Answers the signature dialog: each password typed and OK pressed until it closes.
    void signWith(const QStringList& typed) {
        // The lambda copies the list and runs once the signature dialog opens modally. Passwords
        // are tried in order, and the loop stops as soon as the dialog hides, that is, once one is
        // accepted. If all are refused, the dialog is still open when the lambda returns, and
        // kAsTheDialogSays leaves the outcome to the dialog's own state.
        dialogs.answerModal([typed](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("经理签字/财务审核"));
            auto* box = in<QLineEdit>(d, "edPassword");
            // Focus must start in the password box so that typing reaches it.
            EXPECT_EQ(d->focusWidget(), box);
            for (const QString& t : typed) {
                box->setText(t);
                screenshot(d, QStringLiteral("sign-dialog"));
                in<QPushButton>(d, "Button1")->click();
                if (!d->isVisible()) break;
                // A refused password leaves the typed text in place, so the signer can correct it.
                EXPECT_EQ(box->text(), t);  // refused: the dialog stays with the text
            }
            return prompt::ScriptedDialogs::kAsTheDialogSays;
        });
    }
};

// A signature records what it covers: the printed contract carries the code of the signed
// content, and a change made behind the module (a program with the lock's triggers dropped)
// shows in red beside the signatures.
TEST_P(ApprovalWindow, SignedContentChangedBehindTheModuleIsShownInRedAndPrintedWithItsCode) {
    // Password 8888 signs, so "签字成功!" is the only info message expected.
    signOn(kManager);
    showContract(kApplied);
    signWith({QStringLiteral("8888")});
    click("sp_sign");
    ASSERT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{QStringLiteral("签字成功!")});
    auto* warning = in<QLabel>(fmMain(), "lbSignatureWarning");
    // Right after signing, the stored fingerprint matches the contents, so no warning shows.
    EXPECT_EQ(warning->text(), QString()) << "the signature covers the stored contract";

    // The department manager's fingerprint is read back from contract_signature. verificationCode
    // derives from it the code the printed PDF must contain.
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    q.prepare(
        QStringLiteral("select fingerprint from contract_signature where "
                       "rtrim(orderno)=? and level='depart_manager'"));
    q.addBindValue(kApplied);
    ASSERT_TRUE(q.exec() && q.next());
    const QString code = verificationCode(q.value(0).toString());
    ASSERT_FALSE(code.isEmpty());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("signed.pdf"));
    // pdftotext, with "-" as output, writes the PDF's text to standard output. It must be on PATH,
    // and the test waits up to 30 seconds for it.
    ASSERT_TRUE(module().printPdf(kApplied, pdf)) << host::Module::lastError();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(code)) << "code printed";

    // The update goes through a connection the module does not lock. On SQLite the lock's trigger
    // must be dropped first, while on the other engine the unlocked connection alone lets the
    // update through. The ASSERT checks both cases.
    QSqlQuery behind(demo().openUnlocked(QStringLiteral("ctr_current")));
    if (GetParam() == db::Engine::Sqlite) {  // a file's program may drop the lock's trigger
        ASSERT_TRUE(behind.exec(QStringLiteral("drop trigger orderb_lock_update")));
    }
    // Raising every line's price changes content the fingerprint covers.
    behind.prepare(QStringLiteral("update orderb set price=price+1 where rtrim(orderno)=?"));
    behind.addBindValue(kApplied);
    ASSERT_TRUE(behind.exec());
    // Moving to another contract and back reloads kApplied, so the label reflects the rows changed
    // behind the module.
    showContract(kContract);
    showContract(kApplied);
    EXPECT_EQ(warning->text(),
              QStringLiteral("警告：合同内容在签字后已被改动，与经理签字时不符！"));
    EXPECT_TRUE(warning->isVisible());
    screenshot(fmMain(), QStringLiteral("signature-warning"));
    const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    // The printed PDF is kept next to the screenshots when they are being saved.
    if (!shots.isEmpty()) QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("signed.pdf")));
}

TEST_P(ApprovalWindow, ApplySignSignAndAmendThroughTheWindow) {
    signOn(kAuthor);
    // The author can edit before applying. Applying locks the input.
    EXPECT_TRUE(state::mainState().input_enabled);

    // The author applies for the manager's and the general manager's signatures.
    dialogs.answerModal([](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("合同确认/申请签字"));
        EXPECT_EQ(in<QCheckBox>(d, "cb_to_general")->text(), QStringLiteral("申请总经理签字"));
        EXPECT_EQ(in<QCheckBox>(d, "cb_to_on_duty")->text(), QStringLiteral("申请董事长签字"));
        EXPECT_EQ(d->focusWidget(), in<QPushButton>(d, "BitBtn1"));
        in<QCheckBox>(d, "cb_to_depart")->setChecked(true);
        in<QCheckBox>(d, "cb_to_general")->setChecked(true);
        screenshot(d, QStringLiteral("apply-dialog"));
        in<QPushButton>(d, "BitBtn1")->click();
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    click("spApply");
    // After applying, backup_n holds "Z" and input is locked. The key query's orderno_list entry
    // begins with the contract number followed by "WX".
    EXPECT_EQ(stored(QStringLiteral("backup_n")), QVariant("Z"));
    EXPECT_FALSE(state::mainState().input_enabled);
    EXPECT_TRUE(
        dm().qrKey.field(QStringLiteral("orderno_list")).text().startsWith(kContract + "WX"));
    // The ticks are offered again; cancel calls nothing.
    dialogs.answerModal([](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        EXPECT_TRUE(in<QCheckBox>(d, "cb_to_depart")->isChecked());
        EXPECT_TRUE(in<QCheckBox>(d, "cb_to_general")->isChecked());
        EXPECT_FALSE(in<QCheckBox>(d, "cb_to_on_duty")->isChecked());
        in<QPushButton>(d, "BitBtn3")->click();
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    click("spApply");
    EXPECT_EQ(stored(QStringLiteral("backup_n")), QVariant("Z"));

    // The department manager signs after one wrong password.
    signOn(kManager);
    signWith({QStringLiteral("1234"), QStringLiteral("8888")});
    click("sp_sign");
    // The wrong password is reported first, with its error text, and then the success. Both are
    // collected in the order shown.
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              (QStringList{QStringLiteral("！\r\nError ,Message:密码不对!"),
                           QStringLiteral("签字成功!")}));
    EXPECT_EQ(stored(QStringLiteral("sign_depart_manager")), QVariant("M001"));
    // backup_n goes from "Z" to "X" once the department manager signs. It becomes an empty string,
    // not NULL, after the general manager signs.
    EXPECT_EQ(stored(QStringLiteral("backup_n")), QVariant("X"));
    EXPECT_EQ(caption("lbManagerSign"), QStringLiteral("经理签字：刘洋"));
    // After signing through the module the box is empty, although the dialog on its own leaves a
    // single blank in it (see the last test).
    EXPECT_TRUE(module().fmSign()->findChild<QLineEdit*>("edPassword")->text().isEmpty());

    // The general manager signs: nothing is outstanding any more.
    signOn(kGeneral);
    signWith({QStringLiteral("8888")});
    click("sp_sign");
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{QStringLiteral("签字成功!")});
    EXPECT_EQ(stored(QStringLiteral("sign_general_manager")), QVariant("G001"));
    EXPECT_EQ(stored(QStringLiteral("backup_n")), QVariant(QString()));
    EXPECT_EQ(caption("lbGmanagerSign"), QStringLiteral("总经理签字:黄磊"));
    // Each signature appends "!date,name, 签字\r" with today's date formatted yyyy.MM.dd, in signing
    // order. endsWith allows older entries to come before them.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
    EXPECT_TRUE(stored(QStringLiteral("process_record"))
                    .toString()
                    .endsWith(QStringLiteral("!%1,刘洋, 签字\r!%1,黄磊, 签字\r").arg(day)));
    screenshot(fmMain(), QStringLiteral("signed-contract"));
    // Only when saving screenshots: the last tab is shown for its picture, then the previous tab
    // is restored so later checks see the window as it was.
    if (!qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOTS")) {
        auto* pages = in<QTabWidget>(fmMain(), "PageControl1");
        const int was = pages->currentIndex();
        pages->setCurrentIndex(pages->count() - 1);
        screenshot(fmMain(), QStringLiteral("signed-contract-log"));
        pages->setCurrentIndex(was);
    }

    // The author amends: archived, open to change again, and there is now a version to
    // compare with, though the window stays on the contract.
    signOn(kAuthor);
    // Once fully signed, the author's window is locked. btChanges stays disabled because no
    // archived version exists yet.
    EXPECT_FALSE(state::mainState().input_enabled);
    auto* changes = in<QToolButton>(fmMain(), "btChanges");
    EXPECT_FALSE(changes->isEnabled());
    // Answers "要求更改本合同?" with yes.
    dialogs.answerConfirm(true);
    click("spUpdate");
    // Amending archives the signed contract. btChanges is enabled, both signatures and the caption
    // are cleared, input is open again, and exactly one backup_ordera row keeps the general
    // manager's signature.
    EXPECT_TRUE(changes->isEnabled());
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("要求更改本合同?")});
    EXPECT_TRUE(stored(QStringLiteral("sign_depart_manager")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("sign_general_manager")).isNull());
    EXPECT_TRUE(state::mainState().input_enabled);
    EXPECT_TRUE(caption("lbManagerSign").isEmpty());
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from backup_ordera where "
                                      "rtrim(sign_general_manager)='G001'")) &&
                q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// Through the window: the author amends a signed contract, changes a price and adds a line,
// saves and applies; the manager's signature dialog shows exactly those changes.
TEST_P(ApprovalWindow, SignDialogShowsWhatChangedSinceTheSignedCopy) {
    // The demo data already holds this contract with the manager's signature, so spUpdate can
    // amend it at once.
    const QString managed = QStringLiteral("PS101E25000010");  // signed by the manager
    start(kAuthor);
    showContract(managed);
    dialogs.answerConfirm(true);
    click("spUpdate");
    ASSERT_TRUE(state::mainState().input_enabled);
    DataModule& data = dm();
    data.TbB.first();
    // The first line's goodno and original price are captured before the edit to build the
    // expected change text.
    const QString goodno = gbk::rtrim(data.TbB.value(QStringLiteral("goodno")).toString());
    const double price = data.TbB.value(QStringLiteral("price")).toDouble();
    data.TbB.edit();
    data.TbB.setValue(QStringLiteral("price"), price + 2);
    data.tbBQuantityChange(QStringLiteral("price"));
    data.TbB.post();
    data.TbB.insert();
    data.TbB.setValue(QStringLiteral("goodno"), QStringLiteral("NEW-01"));
    data.TbB.setValue(QStringLiteral("quantity"), 10);
    data.TbB.setValue(QStringLiteral("price"), 5);
    data.tbBQuantityChange(QStringLiteral("price"));
    data.TbB.post();
    // The navigator's Post saves the edits. With no pending updates on tbA, the apply dialog works
    // from the saved rows.
    in<ui::DbNavigator>(fmMain(), "DBNavigator971")->button(ui::DbNavigator::Post)->click();
    ASSERT_FALSE(data.tbA.updatesPending());

    // The change text shown at apply time is captured so it can be compared with what the signer
    // later sees.
    QString applied;
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        applied = in<QPlainTextEdit>(d, "mmChanges")->toPlainText();
        screenshot(d, QStringLiteral("apply-dialog-changes"));
        in<QCheckBox>(d, "cb_to_depart")->setChecked(true);
        in<QPushButton>(d, "BitBtn1")->click();
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    click("spApply");
    // The expected prices are formatted with contract_diff's own Number display, so their text
    // matches the dialog's exactly.
    const QString oldPrice = contract_diff::shown(contract_diff::Column::Kind::Number, price);
    const QString newPrice = contract_diff::shown(contract_diff::Column::Kind::Number, price + 2);
    EXPECT_TRUE(
        applied.contains(QStringLiteral("货号 %1：采购价 %2 → %3").arg(goodno, oldPrice, newPrice)))
        << applied.toStdString();
    EXPECT_TRUE(applied.contains(QStringLiteral("新增 ")) &&
                applied.contains(QStringLiteral("NEW-01")))
        << applied.toStdString();
    // Two edits give one changed line and one added line, with none removed.
    EXPECT_TRUE(applied.contains(QStringLiteral("明细新增 1 行，删除 0 行，更改 1 行。")))
        << applied.toStdString();

    if (host::Module::onScreen()) fmMain()->close();
    start(kManager);
    showContract(managed);
    QString shownToSigner;
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        auto* box = in<QPlainTextEdit>(d, "mmChanges");
        shownToSigner = box->toPlainText();
        EXPECT_TRUE(box->isReadOnly());
        // The change list must not push the sign dialog taller than the screen's available height.
        EXPECT_LE(d->height(), d->screen()->availableGeometry().height());
        in<QLineEdit>(d, "edPassword")->setText(QStringLiteral("8888"));
        screenshot(d, QStringLiteral("sign-dialog-changes"));
        in<QPushButton>(d, "Button1")->click();
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    click("sp_sign");
    // The signer sees exactly the text the author saw when applying.
    EXPECT_EQ(shownToSigner, applied);
    EXPECT_EQ(stored(QStringLiteral("sign_depart_manager"), managed), QVariant("M001"));
}

// A scripted accept closes the signature dialog without its OK: the signing still wants the
// signer's password, and an empty box signs nothing.
TEST_P(ApprovalWindow, ScriptedAcceptWithoutAPasswordSignsNothing) {
    // accept() closes the dialog without pressing OK, so no typed password reaches the signing.
    start(kManager);
    showContract(kApplied);
    dialogs.answerModal(prompt::ScriptedDialogs::accept());
    click("sp_sign");
    // The refusal ends with a trailing blank in the message. Nothing is signed, backup_n stays
    // "Z", and no bbs row is written.
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{QStringLiteral("密码不正确! ")});
    EXPECT_TRUE(stored(QStringLiteral("sign_depart_manager"), kApplied).isNull());
    EXPECT_EQ(stored(QStringLiteral("backup_n"), kApplied), QVariant("Z"));
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from bbs")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// The signature dialog on its own: OK closes only on an accepted password, hands it back and
// leaves one blank behind; a refused one and Cancel keep the typed text; Enter moves on.
TEST(ApprovalSignDialog, OkCancelAndEnter) {
    // The password check reads `accept` by reference, so the test can switch the result between
    // clicks.
    TfmSign sign(nullptr);
    bool accept = false;
    sign.setPasswordCheck([&](const QString&) { return accept; });
    auto* box = childOf<QLineEdit>(&sign, "edPassword");
    sign.show();
    box->setText(QStringLiteral("1234"));
    // A refused OK keeps the dialog open with the text. Cancel then rejects it and also keeps the
    // text.
    childOf<QPushButton>(&sign, "Button1")->click();
    EXPECT_TRUE(sign.isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("1234"));
    childOf<QPushButton>(&sign, "Button2")->click();
    EXPECT_EQ(sign.result(), QDialog::Rejected);
    EXPECT_EQ(box->text(), QStringLiteral("1234"));

    sign.show();
    EXPECT_EQ(sign.windowTitle(), QStringLiteral("经理签字/财务审核"));
    box->setFocus();
    // Return in the password box moves focus to Button1 without accepting or closing the dialog.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(box, &enter);
    EXPECT_EQ(sign.focusWidget(), childOf<QPushButton>(&sign, "Button1"));
    EXPECT_TRUE(sign.isVisible());
    accept = true;
    // An accepted OK gives Accepted, leaves a single blank in the box, and still returns the typed
    // password from password().
    childOf<QPushButton>(&sign, "Button1")->click();
    EXPECT_EQ(sign.result(), QDialog::Accepted);
    EXPECT_EQ(box->text(), QStringLiteral(" "));
    EXPECT_EQ(sign.password(), QStringLiteral("1234"));
}

// Every ApprovalWindow test runs once for each engine that test::bothEngines yields.
INSTANTIATE_TEST_SUITE_P(Engines, ApprovalWindow, test::bothEngines());

}  // namespace
