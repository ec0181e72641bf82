#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <functional>

#include "platform/db/dataset.h"

namespace corvane::ui {

struct GridColumn {
    QString field;
    QString caption;
    int width = -1;         // -1: the grid's default width
    bool editable = false;  // may be typed into in the grid
    bool white = false;     // drawn on white over the grid's grey
    QStringList pickList;   // offered as a drop-down while editing
    // A column of no field: the text shown for a row, figured from the row as it stands,
    // right-aligned and never typed into.
    std::function<QString(int row)> computed = {};
};

// The rows of a dataset as a table, read on demand from the dataset; edits go through the
// dataset's own edit and rules, on the row being edited.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit DatasetTableModel(QObject* parent = nullptr);

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // True while the rows are being read again: a current row the view moves meanwhile is
    // the view's own doing, not a user's choice.
    bool reloading() const { return reloading_; }
    // Asked before rows are changed in place; true makes it a reset (an editor open on a
    // cell must not stay open over another row's value).
    void setResetWhen(std::function<bool()> mustReset) { mustReset_ = std::move(mustReset); }
    // The computed columns are figured again from what they read outside the row (a
    // header's value, say); a change of the row itself updates its own at once.
    void refreshComputed();

  signals:
    // The rows were read again (after a reset or in place).
    void reloaded();

  private:
    void reload();
    void fieldChanged(int field);
    int fieldOf(int column) const;

    QPointer<db::Dataset> dataset_;
    QList<GridColumn> columns_;
    QList<int> fieldIndex_;
    // The columns' fields as last looked up: for this dataset and version of its columns.
    const db::Dataset* fieldsOf_ = nullptr;
    quint64 fieldsVersion_ = 0;
    QList<int> fields_;
    int rows_ = 0;
    bool reloading_ = false;
    std::function<bool()> mustReset_;
};

// A grid over a dataset whose selected row is the dataset's current row, both ways.
class DbGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DbGrid(QWidget* parent = nullptr);

    void setDataset(db::Dataset* dataset);
    void setColumns(const QList<GridColumn>& columns);
    DatasetTableModel* gridModel() const { return model_; }
    // The grid's own background (the editable white columns stand out from it).
    void setGreyBackground();

  private:
    void datasetMoved();
    void rowChosen(const QModelIndex& current, const QModelIndex& previous);

    DatasetTableModel* model_;
    bool following_ = false;
};

}  // namespace corvane::ui
