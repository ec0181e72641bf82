#pragma once
#include <QMainWindow>
#include <memory>

#include "data/contract_view.h"
#include "data/datamodule.h"

namespace Ui {
class TfmMain;
}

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
    QString keyText() const override;
    void setCaption(const QString& label, const QString& text) override;
    // LineView
    void setPriceCaption(const QString& text) override;
    bool addAtBottom() const override;
    void showHeaderForNumber() override;
    // HeaderEditView
    void setKeyEditable(bool editable) override;
    void showContractPage() override;

    // The save-or-discard guard: false (after telling the user) while the header is being
    // edited, and the command must stop.
    bool prSaveOrDiscardGuard();
    // The guard, and false without a word when no contract is shown.
    bool prcheckTableState();

    // Moves the key list to the first contract whose number begins with text; true when
    // one was found. The caller sets key_list_ready back and runs vwKeyChange.
    bool fcVwKeyLocate(const QString& text);
    void prVwKeyLocate(const QString& text);

  public slots:
    // Recomputes the command buttons and the input lock.
    void prSetControlState();
    // Shows the key list's current contract in the header.
    void vwKeyChange();
    void vwKeyEnter() {}
    void PageControl1Change() {}

    void tbfirstClick();
    void tbpriorClick();
    void tbnextClick();
    void tblastClick();

    void dbgrid1DblClick();
    void button1Click();

    void DBMemo1Enter();
    void DBMemo1Exit();
    void DBCheckBox1Exit();

    // Commands of the search, printing, approval, calendar, notes and goods import.
    void ToolbarButton971Click() {}
    void btpreviewClick() {}
    void spApplyClick() {}
    void spUpdateClick() {}
    void sp_signClick() {}
    void SpeedButton1Click() {}
    void btnote1Click() {}
    void btnote3Click() {}
    void btInsertAllClick() {}
    void btReadPriceClick() {}
    void DBNavigator4BeforeAction() {}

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
    void bindNotesAndPanels();
    void bindKeySelector();
    void connectCommands();
    void keyListReset();
    void keyListMoved();
    void vwKeyChosen(int index);
    void moveKeyList(void (corvane::db::Dataset::*move)());

    std::unique_ptr<Ui::TfmMain> ui;
    corvane::DataModule* dm;
    corvane::ui::DatasetListModel* keyModel = nullptr;
    bool centred = false;
};
