// Printing through the main window: the guard, the options dialog and the preview window,
// on each engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/report_preview/preview.h"
#include "print/fmprintop.h"
#include "state/main_state.h"
#include "support/running_module.h"

using namespace corvane;

namespace {

// Signed up to the chairman, so editing it needs input_enabled set by hand; the picture tests
// expect the chairman's signature.
const QString kContract = QStringLiteral("PS201E10000002");  // signed up to the chairman

// Each test runs once per engine. SetUp signs on a user with these rights and scope, then shows
// kContract, before every test.
class PrintWindow : public test::RunningModuleOnEngines {
  protected:
    void SetUp() override {
        RunningModuleOnEngines::SetUp();
        // A skipped engine or a failed base setup stops here, so start is never reached without a
        // running module.
        if (IsSkipped() || HasFatalFailure()) return;
        start(test::SignOn{.user = "G001",
                           .userName = "黄磊",
                           .depart = "10",
                           .rights = "****CW****CN****GM",
                           .scope = "C"});
        showContract(kContract);
    }
    // Clicking preview opens the options dialog modally, so any answerModal handler must be queued
    // before this call.
    static void preview() { in<QToolButton>(fmMain(), "btpreview")->click(); }
    static void screenshot(QWidget* w, const QString& name) {
        // Screenshots are saved only when the environment variable names a directory; otherwise
        // they are skipped.
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    // Keeps only messages of kind "info", in the order they were recorded.
    QStringList infos() const {
        QStringList out;
        for (const auto& m : dialogs.messages)
            if (m.kind == QStringLiteral("info")) out << m.text;
        return out;
    }
    // PDFs written by the tests go here and are removed with the fixture.
    QTemporaryDir dir;
};

}  // namespace

TEST_P(PrintWindow, PreviewIsRefusedWhileTheHeaderIsEdited) {
    state::mainState().input_enabled = true;  // the signed contract is locked otherwise
    dm().tbA.edit();
    preview();
    // The guard refuses while tbA is in edit mode, and its refusal is the one info message
    // recorded.
    EXPECT_EQ(infos(), QStringList({"请存盘或放弃存盘后再执行该操作!"}));
    // Cancelled so the next test does not start with a pending edit.
    dm().tbA.cancel();
}

// A batch host prints another contract while the user has an edit pending: the edit is
// neither saved nor dropped, the window stays where it is, and the reason goes to the host
// rather than into a message box nobody may be there to close.
TEST_P(PrintWindow, PdfFromTheHostRefusesWhileAnEditIsPendingAndSavesNothing) {
    const QString other = QStringLiteral("PS101E26000001");
    struct Case {
        const char* why;
        bool line;
    };
    for (const Case c : {Case{"a header field typed", false}, Case{"a line being edited", true}}) {
        SCOPED_TRACE(c.why);
        state::mainState().input_enabled = true;  // the signed contract is locked otherwise
        // The first case edits a header field, the second a line field; the guard must catch
        // either.
        db::Table& edited = c.line ? dm().TbB : dm().tbA;
        const char* column = c.line ? "comments" : "sign_site";
        edited.edit();
        edited.setValue(QLatin1String(column), QStringLiteral("未存的修改"));
        const QString path = dir.filePath(QStringLiteral("other.pdf"));
        // The refusal is returned to the host: false, the message in lastError, and no file
        // written.
        EXPECT_FALSE(module().printPdf(other, path));
        EXPECT_EQ(QString::fromUtf8(host::Module::lastError()),
                  QStringLiteral("请存盘或放弃存盘后再执行该操作!"));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(edited.editing()) << "the edit is still the user's";
        EXPECT_EQ(edited.field(QLatin1String(column)).text(), QStringLiteral("未存的修改"));
        // The window keeps showing the signed contract rather than switching to the other one.
        EXPECT_EQ(dm().tbA.field(QStringLiteral("orderno")).text(), kContract);
        // Read straight from the database to prove the typed value was never posted.
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from %1 where %2 = '未存的修改'")
                               .arg(c.line ? "orderb" : "ordera", column)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << "nothing saved";
        // Dropped before the next case so that it starts clean, and so that the final call has
        // nothing pending.
        dm().abandonContract();
    }
    // With nothing pending the same call prints.
    EXPECT_TRUE(module().printPdf(other, dir.filePath(QStringLiteral("other.pdf"))));
}

TEST_P(PrintWindow, CompressionOutsideZeroToNinetyIsRefusedAndTheDialogStays) {
    // Above the range, below it, a fraction, not a number, and empty.
    for (const char* typed : {"91", "-1", "5.5", "abc", ""}) {
        dialogs.answerModal([typed](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("合同打印"));
            in<QLineEdit>(d, "comp_percent")->setText(QString::fromUtf8(typed));
            in<QPushButton>(d, "BitBtn1")->click();
            // OK with a bad value leaves the dialog open and records the refusal instead of
            // previewing.
            EXPECT_TRUE(d->isVisible()) << typed;
            in<QLineEdit>(d, "comp_percent")->setText("5");  // as the next run expects
            in<QPushButton>(d, "BitBtn2")->click();
            return prompt::ScriptedDialogs::kAsTheDialogSays;
        });
        preview();
        // Each bad value yields exactly one info message, the compression refusal.
        EXPECT_EQ(infos(), QStringList({QString::fromUtf8(print::kCompressionRefused)})) << typed;
        dialogs.messages.clear();
    }
}

TEST_P(PrintWindow, OkShowsTheModalPreviewWithTheChairmansPictureAndSavesAPdf) {
    const QString pdf = dir.filePath("contract.pdf");
    bool previewed = false;
    // Nested handlers. The outer one answers the options dialog and, before clicking OK, queues
    // the inner one, which answers the preview that OK opens modally.
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        EXPECT_TRUE(in<QCheckBox>(d, "cbPrintSign")->isChecked());
        screenshot(d, "print-options");
        dialogs.answerModal([&](QObject* p) {
            auto* preview = qobject_cast<report::ReportPreview*>(p);
            EXPECT_NE(preview, nullptr);
            // Without a preview, the handler rejects, and the test fails on previewed rather than
            // dereferencing null.
            if (!preview) return int(QDialog::Rejected);
            previewed = true;
            EXPECT_TRUE(preview->isVisible());
            EXPECT_TRUE(preview->isModal());
            EXPECT_EQ(preview->parentWidget(), fmMain());
            EXPECT_EQ(preview->pageCount(), 1);
            EXPECT_NE(preview->findChild<QAction*>("actSavePdf"), nullptr);
            screenshot(preview, "print-preview");
            EXPECT_TRUE(preview->saveAsPdf(pdf));
            preview->findChild<QAction*>("actClose")->trigger();
            return prompt::ScriptedDialogs::kAsTheDialogSays;
        });
        in<QPushButton>(d, "BitBtn1")->click();
        // Checked after the inner handler has closed the preview, so the options dialog must have
        // closed itself in turn.
        EXPECT_FALSE(d->isVisible()) << "the dialog closes after the preview";
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    preview();
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    // The chairman's picture stands in the footer of the prepared report.
    auto& footer = module().fmPrint()->QuickRep2().report().pageFooter;
    EXPECT_TRUE(footer.element("sign_picture").visible);
}

TEST_P(PrintWindow, NoPictureWithTheBoxUnticked) {
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        in<QCheckBox>(d, "cbPrintSign")->setChecked(false);
        // The preview is rejected at once; only the prepared footer matters.
        dialogs.answerModal([](QObject*) { return int(QDialog::Rejected); });
        in<QPushButton>(d, "BitBtn1")->click();
        // Ticked again after the click; the footer checked below still shows the state the click
        // prepared with the box unticked.
        in<QCheckBox>(d, "cbPrintSign")->setChecked(true);
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    preview();
    auto& footer = module().fmPrint()->QuickRep2().report().pageFooter;
    EXPECT_FALSE(footer.element("sign_picture").visible);
}

// Runs every PrintWindow test on each engine from bothEngines.
INSTANTIATE_TEST_SUITE_P(Engines, PrintWindow, test::bothEngines());
