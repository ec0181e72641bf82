// Every window of the running module at the size it opens at, filled with the demo's values:
// each control lies inside its parent, each edit, combo and date edit is as wide as the text
// it shows, and no toolbar folds its buttons away. Pictures of each window for a person to
// look at go to CORVANE_SCREENSHOT_DIR when it names a folder.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "approval/fmapply.h"
#include "approval/fmsign.h"
#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/fmsetoption.h"
#include "host/module.h"
#include "platform/prompt/dialogs.h"
#include "platform/report_preview/preview.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/message_boxes.h"
#include "print/fmprintop.h"
#include "search/fmsearch.h"
#include "support/running_module.h"

using namespace corvane;

namespace {

// "window/control", the control by its name or, unnamed, by its class in the nearest named
// control around it.
QString nameOf(const QWidget* window, const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(w->metaObject()->className());
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (!p->objectName().isEmpty()) {
                name += QStringLiteral(" in ") + p->objectName();
                break;
            }
    }
    return window->objectName() + QLatin1Char('/') + name;
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The width a line edit gives its text: its contents less the margins QLineEdit keeps.
int textRoom(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth =
        e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    constexpr int kHorizontalMargin = 2;  // QLineEdit's own, each side
    return contents.width() - m.left() - m.right() - 2 * kHorizontalMargin;
}

// The width a combo box that cannot be typed in gives its current text.
int textRoom(const QComboBox* c) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    return c->style()
        ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
        .width();
}

// What does not fit in the window as it stands: controls reaching out of their parent,
// edits narrower than their text, toolbars with buttons folded away. One line each, naming
// window and control.
QStringList misfits(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(window)) continue;
        QWidget* parent = w->parentWidget();
        // What a scroll area holds may be larger than its view: it scrolls.
        const bool scrolled = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
                              parent->objectName() == QStringLiteral("qt_scrollarea_viewport");
        if (!scrolled && !parent->rect().contains(w->geometry()))
            out << QStringLiteral("%1 at %2 runs out of %3 (%4x%5)")
                       .arg(nameOf(window, w), rectText(w->geometry()), nameOf(window, parent))
                       .arg(parent->width())
                       .arg(parent->height());
        if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->text().isEmpty()) {
            const QString shown = e->echoMode() == QLineEdit::Normal ? e->text() : e->displayText();
            const int need = e->fontMetrics().horizontalAdvance(shown);
            if (need > textRoom(e))
                out << QStringLiteral("%1 shows \"%2\" (%3 px) in %4 px")
                           .arg(nameOf(window, e), shown)
                           .arg(need)
                           .arg(textRoom(e));
        }
        if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable()) {
            const int need = c->fontMetrics().horizontalAdvance(c->currentText());
            if (need > textRoom(c))
                out << QStringLiteral("%1 shows \"%2\" (%3 px) in %4 px")
                           .arg(nameOf(window, c), c->currentText())
                           .arg(need)
                           .arg(textRoom(c));
        }
        if (qobject_cast<QToolBar*>(w)) {
            for (auto* more :
                 w->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
                if (more->isVisibleTo(window))
                    out << QStringLiteral("%1 folds buttons away at %2 px")
                               .arg(nameOf(window, w))
                               .arg(w->width());
        }
    }
    return out;
}

void screenshot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

// The window shown as the user first sees it, checked and pictured.
void expectFits(QWidget* window, const QString& picture) {
    SCOPED_TRACE(picture.toStdString());
    if (!window->isVisible()) window->show();
    QApplication::processEvents();
    const QStringList found = misfits(window);
    EXPECT_TRUE(found.isEmpty()) << rectText(window->geometry()).toStdString() << "\n"
                                 << found.join('\n').toStdString();
    screenshot(window, picture);
}

class WindowFit : public test::RunningModuleTest {
  protected:
    void SetUp() override {
        RunningModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start({.salerDepart = "01"});  // the whole library, writable: every panel opens
        showContract(QStringLiteral("PS101E26000001"));
    }
    template <class T = QWidget>
    static T* child(QWidget* w, const char* name) {
        return in<T>(w, name);
    }
};

}  // namespace

TEST_F(WindowFit, MainWindowAndItsPanels) {
    TfmMain* w = fmMain();
    auto* pages = child<QTabWidget>(w, "PageControl1");
    const char* tabs[] = {"main-contract", "main-notes", "main-log"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        expectFits(w, tabs[i]);
    }
    pages->setCurrentIndex(0);

    w->dbgrid1DblClick();  // the line panel
    expectFits(w, "main-line-panel");
    dm().tbA.cancel();
    child(w, "PanelB")->hide();

    child<QToolButton>(w, "SpeedButton1")->click();  // the calendar of the date of signing
    expectFits(w, "main-calendar");
    child<QPushButton>(w, "BitBtn4_Ord")->click();

    child<ui::DbNavigator>(w, "DBNavigator4")->button(ui::DbNavigator::Insert)->click();
    expectFits(w, "main-insert-panel");
    dm().tbA.cancel();
    child(w, "PanelInsert")->hide();
}

TEST_F(WindowFit, SearchDialogWithTheDemosConditions) {
    TfmSearch* d = module().fmSearch();
    d->show();
    child<QLineEdit>(d, "edNumc")->setText(QStringLiteral("26HF-E0001"));
    child<QPushButton>(d, "Button1")->click();  // the list of that export contract
    // Each list showing the widest of the demo's entries, as picked.
    for (const char* name : {"ListSupplier", "ListTradeMethod"}) {
        auto* list = child<QComboBox>(d, name);
        ASSERT_GT(list->count(), 0) << name;
        int widest = 0;
        for (int i = 1; i < list->count(); ++i)
            if (list->fontMetrics().horizontalAdvance(list->itemText(i)) >
                list->fontMetrics().horizontalAdvance(list->itemText(widest)))
                widest = i;
        list->setCurrentIndex(widest);
    }
    child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("PS101E26000001"));
    expectFits(d, "search");
    d->reject();
}

TEST_F(WindowFit, SigningApplicationOptionsAndPrintDialogs) {
    for (QDialog* d :
         {static_cast<QDialog*>(module().fmSign()), static_cast<QDialog*>(module().fmApply()),
          static_cast<QDialog*>(module().fmSetOption()),
          static_cast<QDialog*>(module().fmPrintOP())}) {
        expectFits(d, d->objectName());
        d->reject();
    }
}

// The message boxes of the module as the desktop shows them, with the module's longest
// texts: each is checked and closed as soon as it is up.
TEST(PromptFit, MessageBoxesOfTheModule) {
    ui::installMessageBoxes();
    prompt::setDialogs(nullptr);
    const QString error = QStringLiteral(
        "合同库版本过旧，请先运行 corvane-db upgrade SERVER 升级。\n"
        "could not connect to server: Connection refused. Is the server running on host "
        "\"192.168.10.20\" and accepting TCP/IP connections on port 5432?");
    const struct {
        const char* picture;
        std::function<void()> ask;
    } prompts[] = {
        {"prompt-info", [] { prompt::dialogs().info("请存盘或放弃存盘后再执行该操作!"); }},
        {"prompt-confirm", [] { prompt::dialogs().confirm("删除当前的合同？"); }},
        {"prompt-save", [] { prompt::dialogs().askSave("要保存已有的操作吗？"); }},
        {"prompt-plain", [] { prompt::dialogs().plain("请首先输入合同号!"); }},
        {"prompt-error", [&] { prompt::dialogs().errorReport(error); }},
    };
    for (const auto& p : prompts) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                seen = true;
                expectFits(box, QString::fromLatin1(p.picture));
                box->done(0);
            }
        });
        p.ask();
        EXPECT_TRUE(seen) << p.picture;
    }
}

TEST_F(WindowFit, PrintPreviewShowsAWholeToolbar) {
    bool previewed = false;
    dialogs.answerModal([&](QObject* o) {
        auto* options = qobject_cast<QDialog*>(o);
        dialogs.answerModal([&](QObject* p) {
            auto* preview = qobject_cast<report::ReportPreview*>(p);
            previewed = preview != nullptr;
            if (!preview) return int(QDialog::Rejected);
            expectFits(preview, "print-preview");
            // Over the whole screen, the page as wide as the window.
            EXPECT_EQ(preview->frameGeometry(), preview->screen()->availableGeometry());
            auto* view = preview->findChild<QPrintPreviewWidget*>();
            EXPECT_TRUE(view && view->zoomMode() == QPrintPreviewWidget::FitToWidth);
            return int(QDialog::Rejected);
        });
        child<QPushButton>(options, "BitBtn1")->click();
        return prompt::ScriptedDialogs::kAsTheDialogSays;
    });
    child<QToolButton>(fmMain(), "btpreview")->click();
    EXPECT_TRUE(previewed);
}
