/*
 * Builds the main contract window. It binds the data module's header dataset tbA, line dataset TbB
 * and lookup, notes and detail queries to the editors and grids, then registers itself as the
 * module's view, line view and edit view. The module answers with a control state that the window
 * turns into visible buttons and the input lock, and it calls back for captions, the signature
 * warning and page changes. The contract selector vwKey mirrors the key list qrKey in both
 * directions, with signal blockers so a rebuild does not start a move. Moves through the list,
 * lookups by number and closing first pass saveOrDiscardGuard or the save question.
 */
#include "editor/fmmain.h"

#include <QCloseEvent>
#include <QListView>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>

#include "data/key_list.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/data_link.h"
#include "platform/ui/enter_as_tab.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "ui_fmmain.h"

using corvane::db::Dataset;
using corvane::ui::DbNavigator;
using corvane::ui::GridColumn;
namespace state = corvane::state;

namespace {

// Asked by closeEvent only when the module reports unsaved changes.
const QString kSaveBeforeLeaving = QStringLiteral("合同尚未存盘，要存盘后再退出吗？");
// The value list of the three Y/N combo boxes and of the grid's 打印货号 column.
const QStringList kYesNo = {QStringLiteral("Y"), QStringLiteral("N")};

// Grey and out of the Tab order, but still typed into (the tax refund rate of a line).
void greyAndSkipped(QWidget* w) {
    corvane::ui::makeGreyReadOnly(w);
}

}  // namespace

// The flags list title, system menu, minimise, close and context help but no maximise button.
// setFixedSize below keeps the window at 780 by 560.
TfmMain::TfmMain(corvane::DataModule* dm, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::WindowContextHelpButtonHint),
      ui(std::make_unique<Ui::TfmMain>()),
      dm(dm) {
    ui->setupUi(this);
    setFixedSize(780, 560);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The line, date and insert panels start hidden on the contract page before anything is bound.
    hidePanels();
    // The calendar starts on today, so the date panel opens there.
    ui->Calendar1_Ord->setSelectedDate(QDate::currentDate());

    // The key selector lies over the placeholder at the toolbar's left end.
    ui->vwKey->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The drop-down's entry of the shown contract would otherwise be drawn white on the
    // selector's light yellow: give the list a dark highlight of its own.
    ui->vwKey->setStyleSheet(
        QStringLiteral("QComboBox#vwKey { background: #ffffe1; }"
                       "QComboBox#vwKey::item:selected { background: #000080; color: #ffffff; }"));
    // Uniform item sizes let the drop-down list skip measuring each contract entry.
    if (auto* list = qobject_cast<QListView*>(ui->vwKey->view())) list->setUniformItemSizes(true);
    ui->vwKey->raise();

    ui->DBNavigator971->setButtons({{DbNavigator::Insert, QStringLiteral("新合同")},
                                    {DbNavigator::Delete, QStringLiteral("删除合同")},
                                    {DbNavigator::Post, QStringLiteral("合同存盘")},
                                    {DbNavigator::Cancel, QStringLiteral("废除合同操作")}});
    ui->DBNavigator3->setButtons({{DbNavigator::First, QStringLiteral("第一个货号")},
                                  {DbNavigator::Prior, QStringLiteral("上一个货号")},
                                  {DbNavigator::Next, QStringLiteral("下一个货号")},
                                  {DbNavigator::Last, QStringLiteral("最后一个货号")}});
    ui->DBNavigator4->setButtons({{DbNavigator::Insert, QStringLiteral("增加货号")},
                                  {DbNavigator::Delete, QStringLiteral("删除货号")},
                                  {DbNavigator::Cancel, QStringLiteral("废除货号操作")}});

    // The contract number starts read-only. setKeyEditable opens it when the module asks.
    ui->dbedKey->setReadOnly(true);
    for (corvane::ui::DbEdit* e :
         {ui->DBEdit2, ui->DBEdit22, ui->DBEdit3, ui->DBEdit1, ui->DBAmount})
        e->setGreyReadOnly(true);
    greyAndSkipped(ui->DBEdit38);
    ui->DBEdNumg->setUpperCase(true);
    ui->DBEdit31->setUpperCase(true);
    // Quantity and price editors take at most 10 characters.
    ui->dbQuantity->setMaxLength(10);
    ui->Dbprice->setMaxLength(10);
    ui->DBComboBox4->setValues(kYesNo);
    ui->DBComboBox2->setValues(kYesNo);
    ui->DBComboBox5->setValues(kYesNo);
    // The check box stores "1" when checked and "0" when not.
    ui->DBCheckBox1->setValues(QStringLiteral("1"), QStringLiteral("0"));
    ui->DBMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui->DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui->DBMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (corvane::ui::DbMemo* m : {ui->DBMemo7, ui->DBMemo2}) m->setGreyReadOnly(true);
    ui->DBMemo5->setReadOnly(true);
    ui->dbgrid1->setGreyBackground();
    ui->DBGrid3->setGreyBackground();
    QPalette yellow = ui->lb17_Ord->palette();
    yellow.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
    ui->lb17_Ord->setPalette(yellow);

    // Without a module the window still gets its commands and Enter-as-Tab, but nothing is bound
    // or registered. prSetControlState then locks all input.
    if (dm) {
        bindHeader();
        bindLines();
        bindNotesAndPanels();
        bindKeySelector();
        // Registration comes after binding, so the module's first callbacks find every editor
        // already bound.
        dm->setView(this);
        dm->setLineView(this);
        dm->setEditView(this);
    }
    // Runs with or without a module. Every handler checks dm itself.
    connectCommands();
    corvane::ui::installEnterAsTab(this);
}

TfmMain::~TfmMain() {
    // Unregisters only while this window is still the module's view, so another window's
    // registration is not cleared.
    if (dm && dm->view() == this) {
        dm->setView(nullptr);
        dm->setLineView(nullptr);
        dm->setEditView(nullptr);
    }
}

void TfmMain::bindHeader() {
    Dataset* a = &dm->tbA;
    ui->DBNavigator971->setDataset(a);
    ui->dbedKey->setField(a, QStringLiteral("orderno"));
    ui->DBLookupComboBox1->setField(a, QStringLiteral("numc"));
    ui->DBLookupComboBox1->setList(&dm->QrSourceNo, QStringLiteral("numc"), QStringLiteral("numc"));
    ui->DBLookupComboBox1->setDropDown(14);
    ui->dbTradeMethod->setField(a, QStringLiteral("trade_method"));
    ui->dbTradeMethod->setList(&dm->qrtrade_method, QStringLiteral("code"), QStringLiteral("list"));
    ui->dbTradeMethod->setDropDown(14, 250);
    ui->DBEdit29->setField(a, QStringLiteral("sign_site"));
    ui->DBEdSignDate->setField(a, QStringLiteral("signdate"));
    ui->dblkbuyer->setField(a, QStringLiteral("supplier"));
    ui->dblkbuyer->setList(&dm->qrFactory, QStringLiteral("code"), QStringLiteral("list"));
    ui->dblkbuyer->setDropDown(14);
    ui->DBEdit32->setField(a, QStringLiteral("fax"));
    ui->DBEdit33->setField(a, QStringLiteral("telephone"));
    ui->DBComboBox4->setField(a, QStringLiteral("IsDrawback"));
    ui->DBCheckBox1->setField(a, QStringLiteral("complete"));
    ui->DBEdit2->setField(a, QStringLiteral("total_quantity"));
    ui->DBEdit22->setField(a, QStringLiteral("total_amount"));
    ui->DBEdit3->setField(a, QStringLiteral("total_drawback_Amount"));
    ui->DBEdit1->setField(a, QStringLiteral("inputdate"));
    ui->DBMemo3->setField(a, QStringLiteral("comments"));
    ui->DBMemo4->setField(a, QStringLiteral("general_terms"));
    ui->DBMemo5->setField(a, QStringLiteral("process_record"));
}

void TfmMain::bindLines() {
    Dataset* b = &dm->TbB;
    ui->DBNavigator3->setDataset(b);
    ui->DBNavigator4->setDataset(b);
    ui->dbgrid1->setDataset(b);
    // Each column gives field, caption, width, two flags, a value list and, for the two columns
    // with no field, a function that figures the cell from the row.
    ui->dbgrid1->setColumns({
        {QStringLiteral("sequence"), QStringLiteral("序号"), 35, true, true, {}},
        {QStringLiteral("goodno"), QStringLiteral("货号"), 127, true, true, {}},
        // Narrower than it was, so that the line's amount, drawback and net cost show together
        // without scrolling; the line panel shows the whole name.
        {QStringLiteral("chinese_description"), QStringLiteral("中文品名"), 136, true, false, {}},
        {QStringLiteral("quantity"), QStringLiteral("数量"), 72, true, true, {}},
        {QStringLiteral("unit"), QStringLiteral("单位"), 37, false, false, {}},
        {QStringLiteral("price"), QStringLiteral("单价"), -1, true, true, {}},
        // Wide enough for a grouped amount with two decimals ("1,234,567.89").
        {QStringLiteral("amount"), QStringLiteral("金额"), 84, false, false, {}},
        // Figured from the line as the totals figure it; never stored. A drawback is a small
        // part of its amount and takes a figure less.
        {{},
         QStringLiteral("退税额"),
         76,
         false,
         false,
         {},
         lineMoney(&corvane::LineCost::drawback)},
        {{}, QStringLiteral("净成本"), 84, false, false, {}, lineMoney(&corvane::LineCost::net)},
        {QStringLiteral("IsPrint_Goodno"), QStringLiteral("打印货号"), -1, true, true, kYesNo},
        {QStringLiteral("IsPrint_quantity"), QStringLiteral("打印数量"), -1, true, false, {}},
        {QStringLiteral("drawback_rate"), QStringLiteral("退税率"), 64, false, false, {}},
        {QStringLiteral("hscode"), QStringLiteral("海关编码"), 99, false, false, {}},
    });
    ui->DBEdNumg->setField(b, QStringLiteral("GoodNo"));
    ui->dbedSequence->setField(b, QStringLiteral("sequence"));
    ui->DBComboBox2->setField(b, QStringLiteral("IsPrint_Goodno"));
    ui->dblkCommNo->setField(b, QStringLiteral("hscode"));
    ui->dblkCommNo->setList(&dm->qrHscode, QStringLiteral("code"), QStringLiteral("list"));
    ui->dblkCommNo->setDropDown(18, 500);
    ui->DBEdit31->setField(b, QStringLiteral("chinese_description"));
    ui->dbQuantity->setField(b, QStringLiteral("Quantity"));
    ui->dblkUnit->setField(b, QStringLiteral("Unit"));
    ui->dblkUnit->setList(&dm->qrUnit, QStringLiteral("Code"), QStringLiteral("list"));
    ui->dblkUnit->setDropDown(10);
    ui->DBComboBox5->setField(b, QStringLiteral("IsPrint_Quantity"));
    ui->Dbprice->setField(b, QStringLiteral("price"));
    ui->DBAmount->setField(b, QStringLiteral("amount"));
    ui->DBAmount->setFullNumber(true);
    ui->DBEdit38->setField(b, QStringLiteral("drawback_rate"));
    ui->DBMemo1->setField(b, QStringLiteral("Comments"));
    // Every line's drawback follows the header's trade method and IsDrawback.
    connect(&dm->tbA, &Dataset::fieldChanged, ui->dbgrid1->gridModel(),
            &corvane::ui::DatasetTableModel::refreshComputed);
}

// Returns a cell function that reads one member of the line's LineCost. lineMoney(&LineCost::net)
// fills the 净成本 column. When lineCostAt has no cost for the row, the cell stays empty. The member
// pointer lets one helper serve both computed columns.
std::function<QString(int)> TfmMain::lineMoney(double corvane::LineCost::*figure) {
    return [this, figure](int row) {
        const std::optional<corvane::LineCost> cost = dm->lineCostAt(row);
        return cost ? corvane::ui::formatMoney((*cost).*figure) : QString();
    };
}

void TfmMain::bindNotesAndPanels() {
    // The grid lists note codes, and the memo beside it shows the note text that btnote1Click and
    // btnote3Click append to the contract.
    ui->DBGrid3->setDataset(&dm->qrNotes);
    ui->DBGrid3->setColumns(
        {{QStringLiteral("code"), QStringLiteral("常用信息代码"), 120, false, false, {}}});
    ui->DBMemo7->setField(&dm->qrNotes, QStringLiteral("note"));
    ui->DBGrid5->setDataset(&dm->QrS_Detail);
    ui->DBGrid5->setColumns({
        {QStringLiteral("sequence"), QStringLiteral("序号"), 39, false, false, {}},
        {QStringLiteral("goodno"), QStringLiteral("外销合同中货号"), 120, false, false, {}},
        {QStringLiteral("quantity"), QStringLiteral("数量"), 60, false, false, {}},
        {QStringLiteral("buy_price"), QStringLiteral("预估价"), -1, false, false, {}},
        {QStringLiteral("unit"), QStringLiteral("单位"), 64, false, false, {}},
        {QStringLiteral("chinese_description"), QStringLiteral("中文品名"), 200, false, false, {}},
        {QStringLiteral("hscode"), QStringLiteral("海关编码"), 64, false, false, {}},
        {QStringLiteral("drawback_rate"), QStringLiteral("退税率"), 64, false, false, {}},
    });
    ui->DBMemo2->setField(&dm->QrS_Detail, QStringLiteral("comments"));
}

void TfmMain::bindKeySelector() {
    // Parented to the window, which owns the model.
    keyModel = new corvane::ui::DatasetListModel(this);
    // The window rebuilds the entries itself, so the rebuild and the re-selection happen
    // together and the selector's own change signal does not move the key list back.
    keyModel->setDataset(&dm->qrKey, QStringLiteral("orderno_list"), false);
    ui->vwKey->setModel(keyModel);
    // A reset rebuilds the entries, a move in the list reselects the entry, and a choice in the
    // selector moves the list. The first rebuild is done at once so the selector matches from the
    // start.
    connect(&dm->qrKey, &Dataset::dataReset, this, &TfmMain::keyListReset);
    connect(&dm->qrKey, &Dataset::currentChanged, this, &TfmMain::keyListMoved);
    connect(ui->vwKey, &QComboBox::currentIndexChanged, this, &TfmMain::vwKeyChosen);
    keyListReset();
}

void TfmMain::connectCommands() {
    connect(ui->spExit, &QToolButton::clicked, this, &TfmMain::spExitClick);
    connect(ui->tbfirst, &QToolButton::clicked, this, &TfmMain::tbfirstClick);
    connect(ui->tbprior, &QToolButton::clicked, this, &TfmMain::tbpriorClick);
    connect(ui->tbnext, &QToolButton::clicked, this, &TfmMain::tbnextClick);
    connect(ui->tblast, &QToolButton::clicked, this, &TfmMain::tblastClick);
    connect(ui->button1, &QPushButton::clicked, this, &TfmMain::button1Click);
    connect(ui->dbgrid1, &QAbstractItemView::doubleClicked, this, &TfmMain::dbgrid1DblClick);
    for (corvane::ui::DbMemo* m : {ui->DBMemo1, ui->DBMemo3, ui->DBMemo4}) {
        connect(m, &corvane::ui::DbMemo::entered, this, &TfmMain::DBMemo1Enter);
        connect(m, &corvane::ui::DbMemo::exited, this, &TfmMain::DBMemo1Exit);
    }
    connect(ui->DBCheckBox1, &corvane::ui::DbCheckBox::exited, this, &TfmMain::DBCheckBox1Exit);
    connectInsertPanel();
    connectCalendarAndNotes();
}

// ---- control state and input lock ----

void TfmMain::prSetControlState() {
    // Without a data module (a bare window) there is no library: everything stays locked.
    showControlState(dm ? dm->prSetControlState()
                        : corvane::fcControlState(state::hostRecord(), false,
                                                  state::mainState().view_history, std::nullopt));
}

// Button visibility is set first, then the input lock. The selector is raised and focused last so
// it stays above the toolbar placeholder.
void TfmMain::showControlState(const corvane::ControlState& cs) {
    ui->spApply->setVisible(cs.showApply);
    ui->spUpdate->setVisible(cs.showUpdate);
    ui->sp_sign->setVisible(cs.showSign);
    ui->sp_sign->setToolTip(cs.signHint);
    ui->DBNavigator971->button(DbNavigator::Insert)->setVisible(cs.showNewContract);
    prset_input_readonly(cs.inputLocked);
    ui->vwKey->raise();
    ui->vwKey->setFocus();
}

void TfmMain::prset_input_readonly(bool lock) {
    // The shared state keeps the inverse of the lock for code that reads input_enabled. A button
    // is only re-enabled or disabled when its explicit disabled state differs from the lock.
    // Example: lock true on an enabled button disables it.
    state::mainState().input_enabled = !lock;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->SpeedButton1, ui->btSetDate, ui->btnote1, ui->btnote3,
                                         ui->btInsertAll, ui->btReadPrice})
        if (w->testAttribute(Qt::WA_ForceDisabled) != lock) w->setEnabled(!lock);
}

// Also used by the constructor: hides the three panels and returns to the contract page.
void TfmMain::hidePanels() {
    ui->PanelB->hide();
    ui->pl2_Ord->hide();
    ui->PanelInsert->hide();
    ui->PageControl1->setCurrentWidget(ui->pgContractA);
}

void TfmMain::setCaption(corvane::Caption caption, const QString& text) {
    captionLabel(caption)->setText(text);
}

void TfmMain::setSignatureWarning(const corvane::SignatureWarning& warning) {
    QLabel* label = ui->lbSignatureWarning;
    // The same text returns early, leaving style and tooltip as they are. An alarm is red and
    // bold, a note grey, and an empty text clears the label.
    if (label->text() == warning.text) return;
    label->setStyleSheet(warning.alarm ? QStringLiteral("color: #c00000; font-weight: bold;")
                                       : QStringLiteral("color: #606060;"));
    label->setText(warning.text);
    label->setToolTip(warning.text);
}

QLabel* TfmMain::captionLabel(corvane::Caption caption) const {
    using corvane::Caption;
    // Each Caption maps to one label. qFatal is reached only for a value outside these cases.
    switch (caption) {
        case Caption::lbSaler:
            return ui->lbSaler;
        case Caption::LbInputer:
            return ui->LbInputer;
        case Caption::lbManagerSign:
            return ui->lbManagerSign;
        case Caption::lbCheckerSign:
            return ui->lbCheckerSign;
        case Caption::lbGmanagerSign:
            return ui->lbGmanagerSign;
        case Caption::lbChairmanSign:
            return ui->lbChairmanSign;
    }
    qFatal("TfmMain: no label for caption %d", int(caption));
}

void TfmMain::setPriceCaption(const QString& text) {
    ui->lbbuy_price->setText(text);
}

bool TfmMain::addAtBottom() const {
    return ui->rbBottom->isChecked();
}

// Leaves the line panel and puts the cursor in the contract number, on the contract page.
void TfmMain::showHeaderForNumber() {
    ui->PageControl1->setCurrentWidget(ui->pgContractA);
    ui->PanelB->hide();
    ui->dbedKey->setFocus();
}

void TfmMain::setKeyEditable(bool editable) {
    ui->dbedKey->setReadOnly(!editable);
}

void TfmMain::showContractPage() {
    ui->PageControl1->setCurrentWidget(ui->pgContractA);
    ui->dbedKey->setFocus();
}

void TfmMain::DBMemo1Enter() {
    corvane::ui::setEnterAsTabSuspended(this, true);
}

void TfmMain::DBMemo1Exit() {
    corvane::ui::setEnterAsTabSuspended(this, false);
}

void TfmMain::DBCheckBox1Exit() {
    // Leaving the complete box posts the header at once, but only on a contract with a department
    // manager signature that is in edit.
    if (!dm || !dm->tbA.active() || dm->tbA.isEmpty()) return;
    if (dm->tbA.field(QStringLiteral("sign_depart_manager")).text().isEmpty()) return;
    if (dm->tbA.editing()) corvane::ui::runGuarded([this] { dm->tbA.post(); });
}

// ---- key list and selector ----

void TfmMain::keyListReset() {
    // The blocker keeps reload and setCurrentIndex from emitting currentIndexChanged, which would
    // call vwKeyChosen and move the list again. A closed list shows no entry (index -1).
    const QSignalBlocker block(ui->vwKey);
    keyModel->reload();
    ui->vwKey->setCurrentIndex(dm->qrKey.active() ? dm->qrKey.recNo() : -1);
}

void TfmMain::keyListMoved() {
    {
        const QSignalBlocker block(ui->vwKey);
        // The entries as far as the list's rows are known (a move may have read more).
        if (ui->vwKey->count() != (dm->qrKey.active() ? dm->qrKey.knownRecordCount() : 0))
            keyModel->reload();
        ui->vwKey->setCurrentIndex(dm->qrKey.active() ? dm->qrKey.recNo() : -1);
    }
    // Closing the key list (the library closes) moves nothing.
    if (dm->qrKey.active() && !dm->qrKey.isEmpty()) vwKeyChange();
}

// The selector's index is absolute but the list moves relatively. At record 3, choosing 7 calls
// moveBy(4). A negative index, a closed list or the current record changes nothing.
void TfmMain::vwKeyChosen(int index) {
    Dataset& key = dm->qrKey;
    if (index < 0 || !key.active() || index == key.recNo()) return;
    corvane::ui::runGuarded([&] { key.moveBy(index - key.recNo()); });
}

void TfmMain::vwKeyChange() {
    // When the guard declines, the shown contract is left as it is.
    if (!dm || !dm->saveOrDiscardGuard()) return;
    corvane::ui::runGuarded([&] { dm->showKeyListContract(); });
}

// One handler serves the four toolbar moves through a Dataset member pointer. The user saves or
// discards before the key list moves, and a closed list is not moved.
void TfmMain::moveKeyList(void (Dataset::*move)()) {
    ui->vwKey->raise();
    if (!dm || !dm->saveOrDiscardGuard()) return;
    if (!dm->qrKey.active()) return;
    corvane::ui::runGuarded([&] { (dm->qrKey.*move)(); });
}

void TfmMain::tbfirstClick() {
    moveKeyList(&Dataset::first);
}

void TfmMain::tbpriorClick() {
    moveKeyList(&Dataset::prior);
}

void TfmMain::tbnextClick() {
    moveKeyList(&Dataset::next);
}

void TfmMain::tblastClick() {
    moveKeyList(&Dataset::last);
}

// Answers false when the guard declines, when the key list is closed or empty, or when
// showContract fails inside runGuarded. The selector is hidden for the lookup and shown and raised
// again afterwards.
bool TfmMain::fcVwKeyLocate(const QString& text) {
    if (!dm || !dm->saveOrDiscardGuard()) return false;
    Dataset& key = dm->qrKey;
    if (!key.active() || key.isEmpty()) return false;
    ui->vwKey->hide();
    bool found = false;
    corvane::ui::runGuarded([&] { found = dm->showContract(text); });
    ui->vwKey->show();
    ui->vwKey->raise();
    return found;
}

void TfmMain::prVwKeyLocate(const QString& text) {
    // The found flag is dropped here.
    fcVwKeyLocate(text);
}

// ---- lines ----

void TfmMain::dbgrid1DblClick() {
    ui->PanelB->show();
    ui->PanelB->raise();
    ui->DBEdNumg->setFocus();
}

void TfmMain::button1Click() {
    if (dm) {
        Dataset& b = dm->TbB;
        // A typed value that cannot be committed keeps the panel open.
        if (!corvane::ui::commitFocusedEditor(this)) return;
        if (b.editing()) {
            // A new line that never got a goods number is dropped, any other is kept.
            const bool ok = corvane::ui::runGuarded([&] {
                if (b.field(QStringLiteral("goodno")).isNull())
                    b.cancel();
                else
                    b.post();
            });
            // A failed post or cancel also keeps the panel open with the line still in edit.
            if (!ok) return;
        }
    }
    ui->PanelB->hide();
    ui->PageControl1->setFocus();
}

void TfmMain::spExitClick() {
    close();
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centred on the available area of its screen on the first showing only, so a later move by
    // the user stands.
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
    if (event->spontaneous()) return;
    // Only a non-spontaneous showing reaches here, so restoring from minimised neither emits shown
    // nor refreshes the editors.
    emit shown();
    // Showing sets the module's date format: dates already on screen are written again.
    for (corvane::ui::DataLink* link : findChildren<corvane::ui::DataLink*>())
        emit link->refreshNeeded();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // The user leaves: what was typed counts, and nothing unsaved goes without a question.
    if (dm && dm->tbA.active()) {
        // Its result is not checked here; hasUnsavedChanges judges what was committed.
        corvane::ui::commitFocusedEditor(this);
        if (dm->hasUnsavedChanges()) {
            using Choice = corvane::prompt::Dialogs::SaveChoice;
            // A failed save and Stay both keep the window open. Discard abandons the contract, and
            // the window closes even if abandoning fails. With no active header, no question is
            // asked.
            switch (corvane::prompt::dialogs().askSave(kSaveBeforeLeaving)) {
                case Choice::Save:
                    if (!corvane::ui::runGuarded([this] { dm->saveContract(); })) {
                        event->ignore();
                        return;
                    }
                    break;
                case Choice::Discard:
                    corvane::ui::runGuarded([this] { dm->abandonContract(); });
                    break;
                case Choice::Stay:
                    event->ignore();
                    return;
            }
        }
    }
    event->accept();
    QMainWindow::closeEvent(event);
    // Emitted only once the close is accepted.
    emit closed();
}
