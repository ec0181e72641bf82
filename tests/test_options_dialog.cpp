// The options dialog through the toolbar of the running module: what it shows, which scope
// and operation type OK takes, the refusal, and leaving it without OK.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>
#include <QSqlQuery>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/running_module.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// This caption is compared with the text of the modal dialog that the toolbar button opens.
const QString kOptionsCaption = QStringLiteral("Tamrix外贸MIS           设置操作选项");

class OptionsDialog : public test::RunningModuleTest {
  protected:
    // Starts the module for S101 of department 01 on his own contracts.
    void start(const QString& rights) {
        // Designated initializers fill only these fields of the start options, and each test
        // begins a fresh module with the given rights string.
        RunningModuleTest::start({.rights = rights,
                                  .scope = QStringLiteral("S"),
                                  .scopeCode = QStringLiteral("S101"),
                                  .salerDepart = QStringLiteral("01")});
    }

    // The button must exist and be enabled before the click. The ASSERTs end only this helper.
    static void clickToolbar(const char* name) {
        auto* b = module().fmMain()->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }

    // Counts the contracts of the current library that match the clause, or returns -1 when no row
    // comes back.
    int contracts(const QString& where) {
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from ordera where ") + where));
        return q.next() ? q.value(0).toInt() : -1;
    }
};

// EXPECT rather than ASSERT is used because gtest's ASSERT macros only compile in functions
// returning void.
QComboBox* combo(QDialog* d, const char* name) {
    auto* c = d->findChild<QComboBox*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QDialog* d, const char* name) {
    auto* b = d->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Picks the entry of a picker whose text begins with code, as a user would.
void pick(QDialog* d, const char* picker, const QString& code) {
    QComboBox* c = combo(d, picker);
    const int i = c->findText(code, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << code.toStdString();
    c->setCurrentIndex(i);
}

// The user's choice: the scope list's text (typed) and, for D and S, the picker entry.
void choose(QDialog* d, const QString& scopeText, const QString& code = {}) {
    combo(d, "cmDataset")->setEditText(scopeText);
    if (scopeText.startsWith(QLatin1Char('D'))) pick(d, "dbvwOffice", code);
    if (scopeText.startsWith(QLatin1Char('S'))) pick(d, "dbvwSalers", code);
}

}  // namespace

// Each case writes scope, code and operation type into the host record, opens the dialog and
// checks what it shows. The handler returns Rejected, so no case takes OK.
TEST_F(OptionsDialog, ShowsTheScopeAndPositionsThePickers) {
    start(QStringLiteral("****CW"));
    struct Case {
        const char* scope;
        const char* code;
        const char* op;
        const char* scopeText;
        const char* office;  // beginning of the department picker's text
        const char* saler;   // beginning of the salesman picker's text
        bool officeOn, salersOn;
        const char* typeText;
    };
    // The codes 77 and S10 match no entry exactly; the table expects the pickers on 02 and S201
    // instead. The unknown scope x with lower-case w expects the "1" scope text and the R type.
    const Case cases[] = {
        {"S", "S201", "W", "S 一个业务员", nullptr, "S201", false, true, "W  增改"},
        {"D", "02", "R", "D 一个业务科", "02", nullptr, true, false, "R  查询"},
        {"D", "77", "R", "D 一个业务科", "02", nullptr, true, false, "R  查询"},  // last row
        {"S", "S10", "W", "S 一个业务员", nullptr, "S201", false, true, "W  增改"},
        {"C", "", "W", "C 全公司", nullptr, nullptr, false, false, "W  增改"},
        {"x", "", "w", "1 全公司", nullptr, nullptr, false, false, "R  查询"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + c.code);
        hostRecord().setText(Slot::scope, QString::fromUtf8(c.scope));
        hostRecord().setText(Slot::scope_code, QString::fromUtf8(c.code));
        hostRecord().setText(Slot::op_type, QString::fromUtf8(c.op));
        dialogs.answerModal([&](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            EXPECT_EQ(combo(d, "cmDataset")->currentText(), QString::fromUtf8(c.scopeText));
            EXPECT_EQ(combo(d, "cbType")->currentText(), QString::fromUtf8(c.typeText));
            if (c.office) {
                EXPECT_TRUE(
                    combo(d, "dbvwOffice")->currentText().startsWith(QLatin1String(c.office)));
            }
            if (c.saler) {
                EXPECT_TRUE(
                    combo(d, "dbvwSalers")->currentText().startsWith(QLatin1String(c.saler)));
            }
            // An unknown scope leaves the pickers' enabled state from the previous case, so that
            // check is skipped for it.
            if (c.scope[0] != 'x') {  // an unknown scope leaves the pickers as they were
                EXPECT_EQ(combo(d, "dbvwOffice")->isEnabled(), c.officeOn);
                EXPECT_EQ(combo(d, "dbvwSalers")->isEnabled(), c.salersOn);
            }
            // The pickers stand on the queries' current rows.
            EXPECT_EQ(combo(d, "dbvwOffice")->currentIndex(), dm().qrDepts.recNo());
            EXPECT_EQ(combo(d, "dbvwSalers")->currentIndex(), dm().qrSalers.recNo());
            return QDialog::Rejected;
        });
        clickToolbar("ToolbarButton973");
        EXPECT_EQ(dialogs.texts(QStringLiteral("modal")).value(0), kOptionsCaption);
        // The messages are cleared so that the next case's caption check reads only its own
        // dialog.
        dialogs.messages.clear();
    }
    EXPECT_TRUE(dialogs.unexpected.isEmpty()) << dialogs.unexpected.join('\n').toStdString();

    // Typing in the scope list switches the pickers by its first letter only.
    hostRecord().setText(Slot::scope, QStringLiteral("C"));
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        QComboBox* office = combo(d, "dbvwOffice");
        QComboBox* salers = combo(d, "dbvwSalers");
        combo(d, "cmDataset")->setEditText(QStringLiteral("D"));
        EXPECT_TRUE(office->isEnabled());
        EXPECT_FALSE(salers->isEnabled());
        // "q" starts with neither D nor S, so the pickers keep the state that "D" gave them.
        combo(d, "cmDataset")->setEditText(QStringLiteral("q"));
        EXPECT_TRUE(office->isEnabled());
        EXPECT_FALSE(salers->isEnabled());
        combo(d, "cmDataset")->setEditText(QStringLiteral("S 一个业务员"));
        EXPECT_FALSE(office->isEnabled());
        EXPECT_TRUE(salers->isEnabled());
        return QDialog::Rejected;
    });
    clickToolbar("ToolbarButton973");
}

// Each case starts the module with its own rights, chooses a scope and presses OK. The record must
// then hold the expected scope, code, department and type, and the key list must hold exactly the
// contracts that the where clause counts.
TEST_F(OptionsDialog, OkTakesTheScopeAndTheWidestTypeTheRightsAllow) {
    struct Case {
        const char* rights;
        const char* scopeText;
        const char* code;  // picker entry
        const char* scope;
        const char* scopeCode;
        const char* salerDepart;
        const char* op;
        const char* where;  // contracts the key list then holds
    };
    // Choosing salesman S201 sets the record's department to 02. The typed lower-case s is stored
    // as the scope, while the key list stays on saler S101.
    const Case cases[] = {
        {"**02DW", "D 一个业务科", "02", "D", "02", "01", "W", "rtrim(depart)='02'"},
        {"****CR", "C 全公司", "", "C", "S101", "01", "R", "1=1"},
        {"xxS201SWyy", "S 一个业务员", "S201", "S", "S201", "02", "W", "rtrim(saler)='S201'"},
        {"****DR", "S 一个业务员", "S102", "S", "S102", "01", "R", "rtrim(saler)='S102'"},
        // A typed letter the library does not know keeps the clause of the last opening.
        {"****CW", "s 业务员", "", "s", "S101", "01", "W", "rtrim(saler)='S101'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        start(QString::fromLatin1(c.rights));
        dialogs.answerModal([&](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            choose(d, QString::fromUtf8(c.scopeText), QString::fromLatin1(c.code));
            click(d, "SpeedButton1");
            // d->result() after the OK click gives the dialog's own outcome back to the module.
            return d->result();
        });
        clickToolbar("ToolbarButton973");
        // With no plain message and no error message shown, OK was accepted without a refusal.
        EXPECT_TRUE(dialogs.texts(QStringLiteral("plain")).isEmpty());
        EXPECT_TRUE(dialogs.texts(QStringLiteral("error")).isEmpty());
        const HostRecord& r = hostRecord();
        EXPECT_EQ(r.scope(), QString::fromLatin1(c.scope));
        EXPECT_EQ(r.scope_code(), QString::fromLatin1(c.scopeCode));
        EXPECT_EQ(r.saler_depart().trimmed(), QString::fromLatin1(c.salerDepart));
        EXPECT_EQ(r.op_type(), QString::fromLatin1(c.op));

        // The library restarted on the new scope and type.
        EXPECT_EQ(dm().qrKey.recordCount(), contracts(QString::fromLatin1(c.where)));
        // Type R must leave the header table read-only, and type W must leave it writable.
        EXPECT_EQ(dm().tbA.readOnly(), c.op[0] == 'R');
        EXPECT_TRUE(Module::onScreen());
        // Closing the main form ends this module, so the next case's start begins from a closed
        // one.
        module().fmMain()->close();
        dialogs.messages.clear();
    }
    EXPECT_TRUE(dialogs.unexpected.isEmpty()) << dialogs.unexpected.join('\n').toStdString();
}

// Both refused choices must leave the dialog open. Leaving by Cancel or by the close box must then
// restore the record as it was at start and must not reconnect the order connection.
TEST_F(OptionsDialog, RefusalKeepsTheDialogOpenAndLeavingRestoresTheRecord) {
    enum Leave { CancelButton, CloseBox };
    for (Leave leave : {CancelButton, CloseBox}) {
        SCOPED_TRACE(leave);
        start(QStringLiteral("S101SW"));
        // Each emission of closing on the order connection counts as one reconnect.
        QSignalSpy reconnects(&dm().dbOrd, &db::Connection::closing);
        bool stayedOpen = false;
        dialogs.answerModal([&](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            choose(d, QStringLiteral("D 一个业务科"), QStringLiteral("02"));
            click(d, "SpeedButton1");
            choose(d, QStringLiteral("S 一个业务员"), QStringLiteral("S201"));
            click(d, "SpeedButton1");
            // Two refused OKs in a row are expected to produce the two permission messages checked
            // below.
            stayedOpen = d->isVisible();
            // The refused choice stays in the record until the dialog is left.
            EXPECT_EQ(hostRecord().scope_code(), QStringLiteral("S201"));
            EXPECT_EQ(hostRecord().saler_depart(), QStringLiteral("02"));
            EXPECT_EQ(hostRecord().op_type(), QStringLiteral("R"));
            // SpeedButton2 and the window's close box are the two ways of leaving without OK.
            if (leave == CancelButton)
                click(d, "SpeedButton2");
            else
                d->close();
            return d->result();
        });
        clickToolbar("ToolbarButton973");
        EXPECT_TRUE(stayedOpen);
        // Each refused OK shows the same plain message once, so exactly two copies are expected.
        EXPECT_EQ(dialogs.texts(QStringLiteral("plain")),
                  QStringList(2, QStringLiteral("用户无足够权限!")));
        const HostRecord& r = hostRecord();
        EXPECT_EQ(r.scope(), QStringLiteral("S"));
        EXPECT_EQ(r.scope_code(), QStringLiteral("S101"));
        EXPECT_EQ(r.saler_depart(), QStringLiteral("01"));
        EXPECT_EQ(r.op_type(), QStringLiteral("W"));
        EXPECT_EQ(reconnects.count(), 0);  // Cancel changes nothing
        EXPECT_FALSE(dm().tbA.readOnly());
        module().fmMain()->close();
        dialogs.messages.clear();
    }
    EXPECT_TRUE(dialogs.unexpected.isEmpty()) << dialogs.unexpected.join('\n').toStdString();
}

// While the one header record is being edited with input enabled, the toolbar button shows an info
// message instead of the dialog. The edit must stay open, and it is cancelled afterwards.
TEST_F(OptionsDialog, RefusedWhileTheHeaderIsEdited) {
    start(QStringLiteral("****CW"));
    ASSERT_EQ(dm().tbA.recordCount(), 1);
    mainState().input_enabled = true;  // a contract open for input
    dm().tbA.edit();
    clickToolbar("ToolbarButton973");
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请存盘或放弃存盘后再执行该操作!")});
    EXPECT_TRUE(dialogs.texts(QStringLiteral("modal")).isEmpty());
    EXPECT_TRUE(dm().tbA.editing());
    dm().tbA.cancel();
}

// The order library is pointed at a name that does not exist, so the restart after OK fails. There
// must be exactly one error, and the window must stay on screen with the header and key queries
// inactive.
TEST_F(OptionsDialog, FailedRestartIsReportedAndTheWindowStays) {
    start(QStringLiteral("****CW"));
    hostRecord().setText(Slot::db_order, QStringLiteral("no_such_db"));
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        choose(d, QStringLiteral("C 全公司"));
        click(d, "SpeedButton1");
        return d->result();
    });
    clickToolbar("ToolbarButton973");
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(Module::onScreen());
    EXPECT_TRUE(module().fmMain()->isVisible());
    EXPECT_FALSE(dm().tbA.active());
    EXPECT_FALSE(dm().qrKey.active());
}
