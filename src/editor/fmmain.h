#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

#include "data/contract_view.h"
#include "data/data_module.h"

namespace Ui {
class TfmMain;
}

class QLabel;

namespace corvane::ui {
class DatasetListModel;
}

// The module's main window: toolbar, key selector and the contract pages. Created once when
// the library loads and hidden, not destroyed, when the user closes it.
class TfmMain : public QMainWindow,
                public corvane::ContractView,
                public corvane::LineView,
                public corvane::HeaderEditView {
    Q_OBJECT
  public:
    explicit TfmMain(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmMain() override;

    corvane::DataModule* fmdata() const { return dm; }

    // ContractView
    void prset_input_readonly(bool lock) override;
    void setCaption(corvane::Caption caption, const QString& text) override;
    void setSignatureWarning(const corvane::SignatureWarning& warning) override;
    // LineView
    void setPriceCaption(const QString& text) override;
    bool addAtBottom() const override;
    void showHeaderForNumber() override;
    // HeaderEditView
    void setKeyEditable(bool editable) override;
    void showContractPage() override;

    // Shows the first contract whose number begins with text (the data module's
    // showContract); true when one was found, else the last one is shown. Nothing moves
    // while the contract shown holds changes the user must save or discard first.
    bool fcVwKeyLocate(const QString& text);
    void prVwKeyLocate(const QString& text);

  public slots:
    // The line, calendar and insert panels go: a new run starts on the bare contract page.
    void hidePanels();

    // Recomputes the command buttons and the input lock.
    void prSetControlState();
    // Shows a control state decided by the data module.
    void showControlState(const corvane::ControlState& cs);
    // Shows the key list's current contract in the header.
    void vwKeyChange();

    void tbfirstClick();
    void tbpriorClick();
    void tbnextClick();
    void tblastClick();

    void dbgrid1DblClick();
    void button1Click();

    void DBMemo1Enter();
    void DBMemo1Exit();
    void DBCheckBox1Exit();

    // The window has no handlers for search, printing and approval: each of those
    // subsystems finds its buttons here by name (findChild) and connects its own commands,
    // as the host does with the library commands. A command not built yet is not connected.

    // Goods import (insert_panel.cpp). The line navigator's insert opens the insert panel
    // instead of adding an empty line.
    void DBNavigator4BeforeAction();
    void DBGrid5DblClick();
    void Button23Click();
    void btInsertAllClick();
    void btReadPriceClick();

    // Date of signing and standard notes (calendar_panel.cpp).
    void SpeedButton1Click();
    void Calendar1_OrdChange();
    void SpeedButton4_OrdClick();
    void SpeedButton5_OrdClick();
    void btSetDateClick();
    void BitBtn4_OrdClick();
    void btnote1Click();
    void btnote3Click();

    void spExitClick();

  signals:
    void shown();
    void closed();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void bindHeader();
    void bindLines();
    // The text of one figure of a line's cost (drawback or net cost), as money.
    std::function<QString(int)> lineMoney(double corvane::LineCost::*figure);
    void bindNotesAndPanels();
    void bindKeySelector();
    void connectCommands();
    void connectInsertPanel();
    void showExportCoverage();
    void connectCalendarAndNotes();
    corvane::ImportOptions importOptions() const;
    void keyListReset();
    void keyListMoved();
    void vwKeyChosen(int index);
    void moveKeyList(void (corvane::db::Dataset::*move)());
    QLabel* captionLabel(corvane::Caption caption) const;

    std::unique_ptr<Ui::TfmMain> ui;
    corvane::DataModule* dm;
    corvane::ui::DatasetListModel* keyModel = nullptr;
    bool centred = false;
};
