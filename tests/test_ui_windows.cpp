/*
 * Builds the main window and the dialogs without a parent and checks their object names, captions,
 * toolbar hints, tabs and the state of their controls. Also checks that exiting hides the main
 * window without destroying it, that Enter in the key selector moves focus into the page control,
 * and that releasing the printer choice gives the next run a printer with default settings.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "approval/fmapply.h"
#include "approval/fmsign.h"
#include "editor/fmmain.h"
#include "print/fmprint.h"
#include "print/fmprintop.h"
#include "print/printer_choice.h"
#include "search/fmsearch.h"

TEST(UiMainWindow, ShellNamesCaptionAndToolbarHints) {
    TfmMain w(nullptr);
    EXPECT_EQ(w.objectName(), "fmMain");
    EXPECT_EQ(w.windowTitle(), "服装--收购合同 V3.5.02");
    // Minimum and maximum are equal, so the window is fixed at 780 by 560.
    EXPECT_EQ(w.minimumSize(), QSize(780, 560));
    EXPECT_EQ(w.maximumSize(), QSize(780, 560));
    ASSERT_NE(w.findChild<QWidget*>("vwKey"), nullptr);

    const QList<QPair<const char*, const char*>> hints = {
        {"tbfirst", "第一张合同"},        {"tbprior", "上一张合同"},
        {"tbnext", "下一张合同"},         {"tblast", "最后一张合同"},
        {"ToolbarButton971", "合同查找"}, {"ToolbarButton973", "人员选择"},
        {"btpreview", "打印预览"},        {"spApply", "申请签字，并生成更改书"},
        {"spUpdate", "合同更改"},         {"sp_sign", "经理签字"},
        {"btViewHistory", "查看历史库"},  {"spExit", "退出成交管理"}};
    for (const auto& [name, hint] : hints) {
        auto* button = w.findChild<QToolButton*>(name);
        // ASSERT stops at the first missing button; the streamed name tells which one.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint)) << name;
    }
    // The button's own text is a single character, separate from its tooltip.
    EXPECT_EQ(w.findChild<QToolButton*>("spUpdate")->text(), "改");

    auto* pages = w.findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), "合同");
    EXPECT_EQ(pages->tabText(1), "总说明/条款");
    EXPECT_EQ(pages->tabText(2), "处理说明");
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST(UiMainWindow, SpExitClosesAndHidesTheWindow) {
    TfmMain w(nullptr);
    int shown = 0, closed = 0;
    QObject::connect(&w, &TfmMain::shown, [&] { ++shown; });
    QObject::connect(&w, &TfmMain::closed, [&] {
        ++closed;
        // Checked inside the closed handler: without delete-on-close the window outlives the
        // close, so the second show below reuses it.
        EXPECT_FALSE(w.testAttribute(Qt::WA_DeleteOnClose));
    });
    w.show();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 0);

    // The click emits closed exactly once and leaves the window hidden.
    w.findChild<QToolButton*>("spExit")->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.isVisible());

    // Hidden, not destroyed: the next run shows the same window again.
    w.show();
    EXPECT_EQ(shown, 2);
    // A plain close counts the same as the exit button, bringing closed to 2.
    w.close();
    EXPECT_EQ(closed, 2);
}

TEST(UiMainWindow, EnterInTheKeySelectorMovesToTheNextControl) {
    TfmMain w(nullptr);
    w.show();
    auto* key = w.findChild<QWidget*>("vwKey");
    key->setFocus();
    ASSERT_EQ(w.focusWidget(), key);
    // Only a press is sent, carrying "\r" as its text.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(key, &enter);
    EXPECT_NE(w.focusWidget(), key);
    // Focus is only checked to land somewhere inside PageControl1, not on a given control.
    EXPECT_TRUE(w.findChild<QTabWidget*>("PageControl1")->isAncestorOf(w.focusWidget()));
}

TEST(UiDialogShells, NamesCaptionsAndControls) {
    TfmSearch search(nullptr);
    TfmSign sign(nullptr);
    TfmApply apply(nullptr);
    TfmPrintOP printOp(nullptr);
    const QList<QPair<QWidget*, QPair<const char*, const char*>>> shells = {
        {&search, {"fmSearch", "合同查找"}},
        {&sign, {"fmSign", "经理签字/财务审核"}},
        {&apply, {"fmApply", "合同确认/申请签字"}},
        {&printOp, {"fmPrintOP", "合同打印"}}};
    for (const auto& [dialog, names] : shells) {
        EXPECT_EQ(dialog->objectName(), names.first);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(names.second));
    }

    auto* password = sign.findChild<QLineEdit*>("edPassword");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The limit of 6 also truncates inserted text: "12345678" becomes "123456" in the test below.
    EXPECT_EQ(password->maxLength(), 6);
    EXPECT_EQ(sign.findChild<QPushButton*>("Button1")->text(), "确定");
    EXPECT_EQ(sign.findChild<QPushButton*>("Button2")->text(), "取消");

    const QList<QPair<const char*, const char*>> ticks = {
        {"cb_to_depart", "申请部门经理签字"},
        {"cb_to_general", "申请分管总经理(总经理)签字"},
        {"cb_to_on_duty", "申请总经理(董事长)签字"}};
    for (const auto& [name, text] : ticks) {
        auto* box = apply.findChild<QCheckBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->text(), QString::fromUtf8(text));
        // All three ticks start cleared.
        EXPECT_FALSE(box->isChecked());
    }
    // The two spaces between the characters are part of the expected text.
    EXPECT_EQ(apply.findChild<QPushButton*>("BitBtn1")->text(), "确  认");
    EXPECT_EQ(apply.findChild<QPushButton*>("BitBtn3")->text(), "取  消");
}

TEST(UiDialogShells, SignPasswordBoxTakesNoMoreThanSixCharacters) {
    TfmSign sign(nullptr);
    auto* password = sign.findChild<QLineEdit*>("edPassword");
    password->insert("12345678");
    EXPECT_EQ(password->text(), "123456");
}

TEST(UiReportForm, ReleaseDiscardsThePrinterChoiceOfTheRun) {
    auto report = std::make_unique<TfmPrint>(nullptr);
    EXPECT_EQ(report->objectName(), "fmPrint");

    // chosenPrinter returns a reference to a shared printer, so these settings persist until
    // released.
    corvane::print::chosenPrinter().setPageOrientation(QPageLayout::Landscape);
    corvane::print::chosenPrinter().setCopyCount(3);
    // The report is destroyed first; the choice still exists until releasePrinterChoice is called.
    report.reset();
    TfmPrint::releasePrinterChoice();
    EXPECT_FALSE(corvane::print::hasPrinterChoice());

    // A fresh call after release builds a new printer: portrait, one copy.
    QPrinter& next = corvane::print::chosenPrinter();
    EXPECT_EQ(next.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(next.copyCount(), 1);
    // Released again so the printer made just above is not held into later tests.
    TfmPrint::releasePrinterChoice();
}
