/*
 * The contract search dialog: its ticked conditions go to orderListQuery, whose statement and
 * binds reopen the data module's shared order list that the grid shows. Double-clicking a row or
 * confirming puts the number, upper-cased, into the answer box, which the caller reads after
 * accept. The two combo lists are read again from the module's queries at each showing, while
 * conditions, texts and the last list stay. The list can also leave as a CSV file or, through a
 * printer the host sets, as one PDF; both ask for a path first and report failures through the
 * module's dialogs. Without a data module, searching and list filling do nothing, and export or
 * print only say that nothing is listed.
 */
#include "search/fmsearch.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/data_link.h"
#include "platform/ui/date_format.h"
#include "state/main_state.h"
#include "ui_fmsearch.h"

using corvane::search::SearchConditions;

TfmSearch::TfmSearch(corvane::DataModule* dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfmSearch>()),
      dm(dm) {
    ui->setupUi(this);
    setFixedSize(669, 389);
    showModuleDates();
    // The grid shows the module's order list itself; Button1Click reopens that same query rather
    // than handing the grid a new one.
    if (dm) ui->DBGrid1->setDataset(&dm->qrOrderList);
    // Read-only columns: only the field, caption and width are given.
    const auto column = [](const QString& field, const QString& caption, int width) {
        corvane::ui::GridColumn c;
        c.field = field;
        c.caption = caption;
        c.width = width;
        return c;
    };
    ui->DBGrid1->setColumns(
        {column(QStringLiteral("orderno"), QStringLiteral("要货单号"), 120),
         column(QStringLiteral("numc"), QStringLiteral("外销合同号"), 90),
         column(QStringLiteral("trade_method"), QStringLiteral("贸易方式"), 50),
         column(QStringLiteral("supplier"), QStringLiteral("供方"), 46),
         column(QStringLiteral("total_amount"), QStringLiteral("总金额"), 82),
         column(QStringLiteral("total_drawback_amount"), QStringLiteral("总退税额"), 74),
         column(QStringLiteral("saler"), QStringLiteral("外销员"), 40),
         column(QStringLiteral("inputer"), QStringLiteral("操作员"), 40),
         column(QStringLiteral("inputdate"), QStringLiteral("输入日期"), 84)});

    // A condition given ticks its box; a text made blank unticks it; a date only ticks.
    auto tickWhenGiven = [](QCheckBox* box) {
        // Trimmed first, so a text of spaces only, such as "  ", unticks the box just as an empty
        // one does.
        return [box](const QString& text) { box->setChecked(!text.trimmed().isEmpty()); };
    };
    connect(ui->edNumc, &QLineEdit::textChanged, this, tickWhenGiven(ui->cbNumc));
    connect(ui->ListTradeMethod, &QComboBox::editTextChanged, this,
            tickWhenGiven(ui->cbTradeMethod));
    connect(ui->ListSupplier, &QComboBox::editTextChanged, this, tickWhenGiven(ui->cbSupplier));
    // dateChanged also fires on changes made by code; showModuleDates blocks these signals, so
    // reformatting the pickers does not tick them.
    connect(ui->dtInputFrom, &QDateEdit::dateChanged, this,
            [this] { ui->cbInputFrom->setChecked(true); });
    connect(ui->dtInputTo, &QDateEdit::dateChanged, this,
            [this] { ui->cbInputTo->setChecked(true); });

    connect(ui->Button1, &QPushButton::clicked, this, &TfmSearch::Button1Click);
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, &TfmSearch::DBGrid1DblClick);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TfmSearch::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TfmSearch::BitBtn2Click);
    connect(ui->btExportCsv, &QPushButton::clicked, this, &TfmSearch::btExportCsvClick);
    connect(ui->btPrintList, &QPushButton::clicked, this, &TfmSearch::btPrintListClick);
}

TfmSearch::~TfmSearch() = default;

// The raw text of the answer box; only BitBtn1Click upper-cases it, so after a cancel it is still
// as typed.
QString TfmSearch::answer() const {
    return ui->Edit1->text();
}

// Texts and dates are copied even when unticked; orderListQuery uses only those whose flag is set.
SearchConditions TfmSearch::conditions() const {
    SearchConditions c;
    c.inputFrom = ui->cbInputFrom->isChecked();
    c.inputTo = ui->cbInputTo->isChecked();
    c.numc = ui->cbNumc->isChecked();
    c.tradeMethod = ui->cbTradeMethod->isChecked();
    c.supplier = ui->cbSupplier->isChecked();
    c.fromDate = ui->dtInputFrom->date();
    c.toDate = ui->dtInputTo->date();
    c.numcText = ui->edNumc->text();
    c.tradeMethodText = ui->ListTradeMethod->currentText();
    c.supplierText = ui->ListSupplier->currentText();
    return c;
}

// The base handler runs first; the lists are then refilled, and focus goes to the answer box at
// every opening.
void TfmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    ui->Edit1->setFocus();
}

void TfmSearch::fillList(QComboBox* box, corvane::db::Query& q) {
    // The typed text and its tick stay; only the choices are read again.
    const QSignalBlocker quiet(box);
    // Saved before clear(), which empties the edit text too; the blocker keeps that emptying from
    // firing editTextChanged and unticking the condition.
    const QString typed = box->currentText();
    box->clear();
    // -1 when the query has no list column; the loop then adds nothing, and the box keeps only its
    // typed text.
    const int list = q.fieldIndex(QStringLiteral("list"));
    // Without the dictionary's padding, which would only push the entry out of the box.
    for (int row = 0; q.active() && list >= 0 && row < q.recordCount(); ++row)
        box->addItem(corvane::gbk::rtrim(q.rowValue(row, list).toString()));
    box->setEditText(typed);
}

void TfmSearch::showModuleDates() {
    // The dates and their ticks stay as they are: only the way they are written changes.
    for (QDateEdit* edit : {ui->dtInputFrom, ui->dtInputTo}) {
        const QSignalBlocker quiet(edit);
        edit->setLocale(QLocale::c());
        edit->setDisplayFormat(corvane::ui::dateEditFormat());
    }
}

void TfmSearch::FormShow() {
    // The module's date settings are set at each start, after this dialog was made.
    showModuleDates();
    if (!dm) return;
    fillList(ui->ListTradeMethod, dm->qrtrade_method);
    fillList(ui->ListSupplier, dm->qrFactory);
}

void TfmSearch::Button1Click() {
    if (!dm) return;
    corvane::db::Query& list = dm->qrOrderList;
    // Closed before the statement is replaced, so the grid is empty until the new open succeeds.
    list.close();
    const corvane::search::AssembledQuery q =
        corvane::search::orderListQuery(dm->dbOrd, corvane::state::mainState(), conditions());
    list.setSql(q.sql);
    // Binds from an earlier search are dropped, so a condition now unticked leaves no stale
    // parameter behind.
    list.clearParams();
    for (auto it = q.binds.begin(); it != q.binds.end(); ++it) list.setParam(it.key(), it.value());
    // A statement the server refuses is reported; the list stays closed.
    corvane::ui::runGuarded([&] { list.open(); });
}

void TfmSearch::DBGrid1DblClick() {
    if (!dm) return;
    corvane::db::Query& list = dm->qrOrderList;
    // Nothing to pick from a closed or empty list; otherwise the number is read from the list's
    // current row.
    if (!list.active() || list.isEmpty()) return;
    // rtrim drops the stored padding and trimmed any other surrounding space; confirming then
    // closes the dialog as accepted.
    ui->Edit1->setText(
        corvane::gbk::rtrim(list.value(QStringLiteral("orderno")).toString()).trimmed());
    BitBtn1Click();
}

void TfmSearch::BitBtn1Click() {
    // Upper-cased only on confirming, so a typed "ab12" is read back through answer() as "AB12".
    ui->Edit1->setText(ui->Edit1->text().toUpper());
    accept();
}

void TfmSearch::BitBtn2Click() {
    reject();
}

QString TfmSearch::askSavePath(const QString& caption, const QString& filter,
                               const QString& suffix) {
    QFileDialog box(this, caption, QDir::homePath(), filter);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setDefaultSuffix(suffix);
    box.setOption(QFileDialog::DontUseNativeDialog);
    if (corvane::prompt::dialogs().execModal(&box) != QDialog::Accepted) return {};
    const QStringList chosen = box.selectedFiles();
    // An accepted dialog with no selected file also gives the empty text, which both callers treat
    // as a cancel.
    return chosen.isEmpty() ? QString() : chosen.first();
}

bool TfmSearch::exportList(const QString& path) {
    if (!dm || !dm->qrOrderList.active() || dm->qrOrderList.isEmpty()) {
        corvane::prompt::dialogs().info(QStringLiteral("列表中没有合同，请先查询。"));
        return false;
    }
    // The empty text means the file was written; any other text is the reason, shown as it is.
    const QString error = corvane::search::writeListCsv(dm->qrOrderList, path);
    if (!error.isEmpty()) corvane::prompt::dialogs().info(error);
    return error.isEmpty();
}

bool TfmSearch::printList(const QString& path) {
    // listedContracts gives nothing for a closed list, so having no module and having no search
    // give the same message.
    const QStringList numbers =
        dm ? corvane::search::listedContracts(dm->qrOrderList) : QStringList();
    if (numbers.isEmpty()) {
        corvane::prompt::dialogs().info(QStringLiteral("列表中没有合同，请先查询。"));
        return false;
    }
    // Without a host printer there is nothing to call, and false comes back without a message.
    if (!listPrinter) return false;
    // Shown only when the batch takes a while; its Cancel stops after the contract in hand.
    QProgressDialog progress(QStringLiteral("正在打印合同..."), QStringLiteral("取消"), 0,
                             int(numbers.size()), this);
    progress.setWindowTitle(QStringLiteral("打印PDF"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);
    const corvane::search::ListPrintResult result =
        listPrinter(numbers, path, [&progress](int done, int total) {
            progress.setLabelText(QStringLiteral("正在打印合同 %1 / %2").arg(done).arg(total));
            progress.setValue(done);
            // processEvents lets the dialog paint and its Cancel be clicked while the batch runs
            // on this thread; answering false asks the printer to stop.
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    // Hidden whatever the outcome, before any message box appears.
    progress.reset();
    // Stopping was the user's choice, so nothing is shown.
    if (result.cancelled) return false;
    if (!result.error.isEmpty()) corvane::prompt::dialogs().info(result.error);
    return result.error.isEmpty();
}

void TfmSearch::btExportCsvClick() {
    const QString path = askSavePath(QStringLiteral("导出CSV"), QStringLiteral("CSV文件 (*.csv)"),
                                     QStringLiteral("csv"));
    if (!path.isEmpty()) exportList(path);
}

void TfmSearch::btPrintListClick() {
    const QString path = askSavePath(QStringLiteral("打印PDF"), QStringLiteral("PDF文件 (*.pdf)"),
                                     QStringLiteral("pdf"));
    if (!path.isEmpty()) printList(path);
}
