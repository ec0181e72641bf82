/*
 * Builds the contract history dialog and fills it from whatever the history rules hand over. The
 * constructor lays out a caption, a versions table, and a splitter that puts the change-document
 * table beside a read-only text box. Double-clicking a version and moving the current document row
 * go to the ContractHistory set with setRules; until it is set, nothing is forwarded. The rules
 * answer through the HistoryView overrides: showHistory refills both tables, showDocumentText
 * shows one document, and showComparison passes a comparison on to the shower set with
 * setComparisonShower.
 */
#include "print/fmhistory.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/contract_diff.h"

using namespace corvane::contract_history;

namespace {

// The tables are read-only with whole-row single selection, so the handlers work with a row index
// alone; the last column stretches to fill the width.
QTableWidget* table(const QString& name, const QStringList& titles, QWidget* parent) {
    auto* t = new QTableWidget(0, int(titles.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(titles);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setWordWrap(true);
    return t;
}

// The table takes ownership of the new item, and an item put on an occupied cell replaces the old
// one.
void put(QTableWidget* t, int row, int column, const QString& text) {
    t->setItem(row, column, new QTableWidgetItem(text));
}

// An invalid time gives an empty cell rather than a placeholder; valid times are shown to the
// minute with dot-separated dates.
QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy.MM.dd HH:mm")) : QString();
}

}  // namespace

TfmHistory::TfmHistory(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmHistory"));
    setWindowTitle(QStringLiteral("合同历史"));
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("lbOrderno"));
    layout->addWidget(caption_);
    layout->addWidget(new QLabel(QStringLiteral("存档版本（双击与后一版本对比）："), this));
    versions_ =
        table(QStringLiteral("gdVersions"),
              {QStringLiteral("存档号"), QStringLiteral("存档时间"), QStringLiteral("存档人"),
               QStringLiteral("总金额"), QStringLiteral("所带签字"), QStringLiteral("指纹核对")},
              this);
    layout->addWidget(versions_, 3);
    layout->addWidget(new QLabel(QStringLiteral("更改书："), this));
    auto* split = new QSplitter(Qt::Horizontal, this);
    documents_ = table(QStringLiteral("gdDocuments"),
                       {QStringLiteral("时间"), QStringLiteral("申请人"),
                        QStringLiteral("申请类型"), QStringLiteral("存档号")},
                       split);
    text_ = new QPlainTextEdit(split);
    text_->setObjectName(QStringLiteral("mmDocument"));
    text_->setReadOnly(true);
    split->addWidget(documents_);
    split->addWidget(text_);
    layout->addWidget(split, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 560);

    // The row is the index into the versions list as showHistory filled it; choosing which version
    // it is compared with is left to the rules.
    connect(versions_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (rules_) rules_->openVersion(row);
    });
    // Only the row is passed on, and it goes to the rules unchanged, including -1 when no cell
    // becomes current.
    connect(documents_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (rules_) rules_->selectDocument(row);
    });
}

void TfmHistory::showHistory(const History& h) {
    // The counts are the list sizes of this history, so the caption and both tables always agree.
    caption_->setText(QStringLiteral("合同号：%1    存档 %2 次，更改书 %3 份")
                          .arg(h.orderno)
                          .arg(h.versions.size())
                          .arg(h.documents.size()));
    // Clearing the items and then setting the row count to the new list keeps the header labels
    // and leaves no rows from an earlier, longer history.
    versions_->clearContents();
    versions_->setRowCount(int(h.versions.size()));
    // A Money column descriptor is built only for its kind, so the total is formatted by the same
    // contract_diff::shown rule used for money elsewhere.
    const corvane::contract_diff::Column money{"total_amount", "总金额",
                                               corvane::contract_diff::Column::Kind::Money};
    for (int r = 0; r < h.versions.size(); ++r) {
        const ArchivedVersion& v = h.versions[r];
        put(versions_, r, 0, QString::number(v.entry.info.archiveNo));
        put(versions_, r, 1, timeText(v.entry.info.archived));
        put(versions_, r, 2, v.entry.info.archivedBy);
        put(versions_, r, 3, corvane::contract_diff::shown(money.kind, v.entry.totalAmount));
        put(versions_, r, 4, signaturesText(v.signatures));
        const FingerprintCheck check = fingerprintCheck(v.signatures);
        put(versions_, r, 5, check.text);
        // The item exists because put has just set it; a warning check turns its text red.
        if (check.warning) versions_->item(r, 5)->setForeground(Qt::red);
    }
    versions_->resizeColumnsToContents();
    versions_->resizeRowsToContents();
    documents_->clearContents();
    documents_->setRowCount(int(h.documents.size()));
    for (int r = 0; r < h.documents.size(); ++r) {
        const ChangeDocument& d = h.documents[r];
        put(documents_, r, 0, timeText(d.created));
        put(documents_, r, 1, d.user);
        put(documents_, r, 2, d.letter);
        // An archive number of zero or less leaves the cell empty, marking a document not tied to
        // an archived version.
        put(documents_, r, 3, d.archiveNo > 0 ? QString::number(d.archiveNo) : QString());
    }
    documents_->resizeColumnsToContents();
}

void TfmHistory::showDocumentText(const QString& text) {
    text_->setPlainText(text);
}

// When no shower is set, the comparison is dropped without a message.
void TfmHistory::showComparison(const Comparison& comparison) {
    if (compare_) compare_(comparison);
}
