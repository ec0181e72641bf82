#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include "platform/db/dataset.h"

namespace corvane::ui {

// One field of every row of a dataset as a list, read on demand from the dataset's rows,
// so a list of a hundred thousand rows costs nothing until rows are drawn. Rebuilt as a
// whole when the dataset is opened, closed or read again (unless the owner does it, to
// order the rebuild with its own work). A dataset that counts its rows only when asked
// is listed as far as its rows are known, and grows as a view scrolls to its end.
class DatasetListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit DatasetListModel(QObject* parent = nullptr);

    void setDataset(db::Dataset* dataset, const QString& shownField, bool autoReset = true);
    db::Dataset* dataset() const { return dataset_; }
    // Starts over from the dataset's present rows.
    void reload();

    // First row whose keyField equals key (fixed-width text compared without trailing
    // blanks); -1 when none.
    int rowOf(const QString& keyField, const QVariant& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QPointer<db::Dataset> dataset_;
    QString shown_;
    int shownIndex_ = -1;
    int rows_ = 0;
    mutable QString indexedField_;
    mutable QHash<QString, int> keyIndex_;
};

}  // namespace corvane::ui
