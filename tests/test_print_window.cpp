// Printing through the main window: the guard, the options dialog and the preview window,
// on each engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "data/datamodule.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/report/output.h"
#include "print/fmprintop.h"
#include "state/mainstate.h"
#include "support/running_module.h"

using namespace corvane;

namespace {

const QString kContract = QStringLiteral("PS201E10000002");  // signed up to the chairman

class PrintWindow : public test::RunningModuleOnEngines {
  protected:
    void SetUp() override {
        RunningModuleOnEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start(test::SignOn{.user = "G001",
                           .userName = "黄磊",
                           .depart = "10",
                           .rights = "****CW****CN****GM",
                           .scope = "C"});
        showContract(kContract);
    }
    static void preview() { in<QToolButton>(fmMain(), "btpreview")->click(); }
    static void screenshot(QWidget* w, const QString& name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    QStringList infos() const {
        QStringList out;
        for (const auto& m : dialogs.messages)
            if (m.kind == QStringLiteral("info")) out << m.text;
        return out;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_P(PrintWindow, PreviewIsRefusedWhileTheHeaderIsEdited) {
    state::mainState().input_enabled = true;  // the signed contract is locked otherwise
    dm().tbA.edit();
    preview();
    EXPECT_EQ(infos(), QStringList({"请存盘或放弃存盘后再执行该操作!"}));
    dm().tbA.cancel();
}

TEST_P(PrintWindow, CompressionOutsideZeroToNinetyIsRefusedAndTheDialogStays) {
    for (const char* typed : {"91", "-1", "5.5", "abc", ""}) {
        dialogs.answerModal([typed](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("合同打印"));
            in<QLineEdit>(d, "comp_percent")->setText(QString::fromUtf8(typed));
            in<QPushButton>(d, "BitBtn1")->click();
            EXPECT_TRUE(d->isVisible()) << typed;
            in<QLineEdit>(d, "comp_percent")->setText("5");  // as the next run expects
            in<QPushButton>(d, "BitBtn2")->click();
            return prompt::ScriptedDialogs::kAsTheDialogSays;
        });
        preview();
        EXPECT_EQ(infos(), QStringList({QString::fromUtf8(print::kCompressionRefused)})) << typed;
        dialogs.messages.clear();
    }
}

TEST_P(PrintWindow, OkShowsTheModalPreviewWithTheChairmansPictureAndSavesAPdf) {
    const QString pdf = dir.filePath("contract.pdf");
    bool previewed = false;
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        EXPECT_TRUE(in<QCheckBox>(d, "cbPrintSign")->isChecked());
        screenshot(d, "print-options");
        dialogs.answerModal([&](QObject* p) {
            auto* preview = qobject_cast<report::ReportPreview*>(p);
            EXPECT_NE(preview, nullptr);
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
        dialogs.answerModal([](QObject*) { return int(QDialog::Rejected); });
        in<QPushButton>(d, "BitBtn1")->click();
        in<QCheckBox>(d, "cbPrintSign")->setChecked(true);
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    preview();
    auto& footer = module().fmPrint()->QuickRep2().report().pageFooter;
    EXPECT_FALSE(footer.element("sign_picture").visible);
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintWindow, test::bothEngines());
