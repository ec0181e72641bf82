#include "platform/ui/dataset_list_model.h"

#include <exception>

#include "platform/db/gbk.h"

namespace corvane::ui {

DatasetListModel::DatasetListModel(QObject* parent) : QAbstractListModel(parent) {}

void DatasetListModel::setDataset(db::Dataset* dataset, const QString& shownField, bool autoReset) {
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = dataset;
    shown_ = shownField;
    if (dataset_ && autoReset)
        connect(dataset_, &db::Dataset::dataReset, this, &DatasetListModel::reload);
    reload();
}

void DatasetListModel::reload() {
    beginResetModel();
    const bool open = dataset_ && dataset_->active();
    shownIndex_ = open ? dataset_->fieldIndex(shown_) : -1;
    rows_ = open ? dataset_->knownRecordCount() : 0;
    indexedField_.clear();
    keyIndex_.clear();
    endResetModel();
}

int DatasetListModel::rowOf(const QString& keyField, const QVariant& key) const {
    if (!dataset_ || !dataset_->active() || key.isNull() || !key.isValid()) return -1;
    const int f = dataset_->fieldIndex(keyField);
    if (f < 0) return -1;
    // Built once per reload and key field: look-up lists are searched on every move.
    if (indexedField_ != keyField || keyIndex_.isEmpty()) {
        keyIndex_.clear();
        for (int r = rows_ - 1; r >= 0; --r)
            keyIndex_.insert(gbk::rtrim(dataset_->rowValue(r, f).toString()), r);
        indexedField_ = keyField;
    }
    return keyIndex_.value(gbk::rtrim(key.toString()), -1);
}

int DatasetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

bool DatasetListModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_ || !dataset_->active()) return false;
    return !dataset_->recordCountKnown() || rows_ < dataset_->knownRecordCount();
}

void DatasetListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    try {
        dataset_->hasRecord(rows_);  // reads the page after the rows known
    } catch (const std::exception&) {
        return;  // as a row drawn: the next move says why
    }
    const int known = dataset_->knownRecordCount();
    if (known <= rows_) return;
    beginInsertRows({}, rows_, known - 1);
    rows_ = known;
    indexedField_.clear();
    keyIndex_.clear();
    endInsertRows();
}

QVariant DatasetListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || !dataset_ || shownIndex_ < 0) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    try {
        return gbk::rtrim(dataset_->rowValue(index.row(), shownIndex_).toString());
    } catch (const std::exception&) {
        // A list read a page at a time reads a row when it is drawn: a row the engine cannot
        // give now (the connection lost) is drawn blank, and the next move says why.
        return {};
    }
}

}  // namespace corvane::ui
