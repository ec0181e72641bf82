// The insert panel over the contract page: the export contract's lines, each double-click
// adding one as a new purchase line; and the commands that take all goods or all prices.
// Beside each export line the panel shows how far the purchase contracts cover its goods
// number, as the data module figures it.
#include <QKeyEvent>

#include "editor/fmmain.h"
#include "platform/ui/data_link.h"
#include "ui_fmmain.h"

using corvane::ui::DbNavigator;
using corvane::ui::runGuarded;

namespace {

// Esc in the export grid closes the panel.
class EscCloses : public QObject {
  public:
    EscCloses(TfmMain* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window_->Button23Click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    TfmMain* window_;
};

}  // namespace

void TfmMain::connectInsertPanel() {
    ui->DBNavigator4->setAction(DbNavigator::Insert, [this] { DBNavigator4BeforeAction(); });
    connect(ui->DBGrid5, &QAbstractItemView::doubleClicked, this, &TfmMain::DBGrid5DblClick);
    ui->DBGrid5->installEventFilter(new EscCloses(this));
    connect(ui->Button23, &QPushButton::clicked, this, &TfmMain::Button23Click);
    connect(ui->btInsertAll, &QPushButton::clicked, this, &TfmMain::btInsertAllClick);
    connect(ui->btReadPrice, &QPushButton::clicked, this, &TfmMain::btReadPriceClick);
    if (dm) showExportCoverage();
}

void TfmMain::showExportCoverage() {
    const auto goodsOf = [this](int row) {
        return dm->QrS_Detail.rowValue(row, dm->QrS_Detail.fieldIndex(QStringLiteral("goodno")));
    };
    const auto quantityText = [](double q) { return QString::number(q, 'g', 15); };
    QList<corvane::ui::GridColumn> columns = ui->DBGrid5->gridModel()->columns();
    corvane::ui::GridColumn bought;
    bought.caption = QStringLiteral("已收购");
    bought.width = 60;
    bought.computed = [this, goodsOf, quantityText](int row) {
        return quantityText(dm->exportCoverage(goodsOf(row)).bought);
    };
    corvane::ui::GridColumn open;
    open.caption = QStringLiteral("未收购");
    open.width = 60;
    open.computed = [this, goodsOf](int row) {
        return corvane::coverage::openText(dm->exportCoverage(goodsOf(row)));
    };
    // After the quantity and before the price: the figures are read against each other.
    const int at = std::min<int>(3, columns.size());
    columns.insert(at, open);
    columns.insert(at, bought);
    ui->DBGrid5->setColumns(columns);
    // The figures follow the lines being written in the window.
    const auto refresh = [this] { ui->DBGrid5->gridModel()->refreshComputed(); };
    connect(&dm->TbB, &corvane::db::Dataset::fieldChanged, this, refresh);
    connect(&dm->TbB, &corvane::db::Dataset::dataReset, this, refresh);
    connect(&dm->TbB, &corvane::db::Dataset::stateChanged, this, refresh);
}

corvane::ImportOptions TfmMain::importOptions() const {
    return {ui->cbReadPrice->isChecked(), ui->CbReadComment->isChecked()};
}

void TfmMain::DBNavigator4BeforeAction() {
    if (!dm) return;
    corvane::ui::commitFocusedEditor(this);
    bool open = false;
    runGuarded([&] { open = dm->DBNavigator4BeforeInsert(); });
    if (!open) return;
    ui->PanelInsert->show();
    ui->PanelInsert->raise();
    ui->DBGrid5->setFocus();
}

void TfmMain::DBGrid5DblClick() {
    if (dm) runGuarded([this] { dm->DBGrid5DblClick(importOptions()); });
}

void TfmMain::Button23Click() {
    // A line still being inserted stays so.
    ui->PanelInsert->hide();
    ui->PanelInsert->lower();
}

void TfmMain::btInsertAllClick() {
    if (!dm) return;
    corvane::ui::commitFocusedEditor(this);
    runGuarded([this] { dm->btInsertAllClick(importOptions()); });
}

void TfmMain::btReadPriceClick() {
    if (!dm) return;
    corvane::ui::commitFocusedEditor(this);
    runGuarded([this] { dm->btReadPriceClick(); });
}
