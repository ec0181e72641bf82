#include "editor/fmmain.h"

#include <QCloseEvent>
#include <QScreen>
#include <QToolButton>

#include "platform/ui/enter_as_tab.h"
#include "ui_fmmain.h"

TfmMain::TfmMain(corvane::DataModule* dm, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::WindowContextHelpButtonHint),
      ui(std::make_unique<Ui::TfmMain>()),
      dm(dm) {
    ui->setupUi(this);
    setFixedSize(780, 560);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The key selector lies over the placeholder at the toolbar's left end.
    ui->vwKey->raise();
    connect(ui->spExit, &QToolButton::clicked, this, &TfmMain::spExitClick);
    corvane::ui::installEnterAsTab(this);
}

TfmMain::~TfmMain() = default;

void TfmMain::prSetControlState() {}

void TfmMain::spExitClick() {
    close();
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!centred) {
        if (QScreen* s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
        centred = true;
    }
    ui->vwKey->raise();
    // Restoring a minimised window is not a new showing.
    if (!event->spontaneous()) emit shown();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    QMainWindow::closeEvent(event);
    emit closed();
}
