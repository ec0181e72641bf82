#pragma once
#include <QComboBox>
#include <QPointer>

#include "platform/db/dataset.h"

namespace corvane::host {

// A drop-down list over one column of a query: it lists the column of every row and always
// shows the query's current row; picking an entry moves the query to that row.
class QueryPicker : public QComboBox {
    Q_OBJECT
  public:
    explicit QueryPicker(QWidget* parent = nullptr);

    void setDataset(db::Dataset* dataset, const QString& listField);
    db::Dataset* dataset() const { return dataset_; }

  private:
    void reload();
    void followDataset();
    void picked(int index);

    QPointer<db::Dataset> dataset_;
    QString field_;
    bool syncing_ = false;
};

}  // namespace corvane::host
