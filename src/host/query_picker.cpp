/*
 * Keeps a combo box and a dataset in step both ways. setDataset hooks the dataset's reset and
 * current-row signals to reload and followDataset; reload refills the items from one column with
 * the combo's own signals blocked, then followDataset selects the dataset's current row, and
 * picked moves the dataset when the user chooses an entry. The syncing_ flag stops a selection
 * made by followDataset from going back to the dataset as a move.
 */
#include "host/query_picker.h"

#include <QSignalBlocker>

namespace corvane::host {

QueryPicker::QueryPicker(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(16);
    connect(this, &QComboBox::currentIndexChanged, this, &QueryPicker::picked);
}

void QueryPicker::setDataset(db::Dataset* dataset, const QString& listField) {
    // Drops only the old dataset's connections to this picker, so a second setDataset never leaves
    // it following two datasets.
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = dataset;
    field_ = listField;
    if (dataset_) {
        connect(dataset_, &db::Dataset::dataReset, this, &QueryPicker::reload);
        connect(dataset_, &db::Dataset::currentChanged, this, &QueryPicker::followDataset);
    }
    reload();
}

void QueryPicker::reload() {
    const QSignalBlocker block(this);
    clear();
    if (dataset_ && dataset_->active()) {
        const int f = dataset_->fieldIndex(field_);
        for (int row = 0; row < dataset_->recordCount(); ++row)
            addItem(f >= 0 ? dataset_->rowValue(row, f).toString() : QString());
    }
    followDataset();
}

void QueryPicker::followDataset() {
    const int row = dataset_ && dataset_->active() ? dataset_->recNo() : -1;
    // With no dataset or an inactive one, row is -1 and the selection is cleared.
    if (row == currentIndex()) return;
    syncing_ = true;
    setCurrentIndex(row);
    syncing_ = false;
}

void QueryPicker::picked(int index) {
    if (syncing_ || !dataset_ || !dataset_->active() || index < 0) return;
    if (index != dataset_->recNo()) dataset_->moveTo(index);
}

}  // namespace corvane::host
