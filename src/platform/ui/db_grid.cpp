/*
 * Shows a dataset's rows in a table view and keeps the view's current row and the dataset's
 * current record in step. DatasetTableModel reads cells on demand from the dataset and maps each
 * GridColumn to a field index. The field lookup is cached by dataset pointer and columns version.
 * Edits go back through the dataset's own edit, after the model has moved the dataset to the
 * edited row. DbGrid owns the model and follows the dataset's moves through the model's reloaded
 * signal and the dataset's currentChanged signal. It turns a row the user picks into a dataset
 * move, and a move the dataset refuses puts the cursor back.
 */
#include "platform/ui/db_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "platform/ui/data_link.h"

namespace corvane::ui {

// ---- DatasetTableModel ----

DatasetTableModel::DatasetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetTableModel::setDataset(db::Dataset* dataset) {
    // Drops every connection from the old dataset to this model, so its resets and field changes
    // no longer reach this model.
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    fieldsOf_ = nullptr;  // another dataset may sit where a deleted one was
    dataset_ = dataset;
    if (dataset_) {
        connect(dataset_, &db::Dataset::dataReset, this, &DatasetTableModel::reload);
        connect(dataset_, &db::Dataset::fieldChanged, this, &DatasetTableModel::fieldChanged);
        connect(dataset_, &db::Dataset::stateChanged, this, [this] {
            // Reloads only when the shown row count no longer matches the dataset. For example, a
            // dataset closing with 5 rows shown counts as 0 and reloads, while a switch into
            // editing with the same count does nothing.
            if (rows_ != (dataset_->active() ? dataset_->recordCount() : 0)) reload();
        });
    }
    // Runs even for a null dataset, so the view empties to 0 rows.
    reload();
}

void DatasetTableModel::setColumns(const QList<GridColumn>& columns) {
    columns_ = columns;
    // Clearing the cache forces the new columns' fields to be looked up again.
    fieldsOf_ = nullptr;
    reload();
}

void DatasetTableModel::reload() {
    const bool open = dataset_ && dataset_->active();
    const int rows = open ? dataset_->recordCount() : 0;
    // Looked up by name only when the columns may have moved: every move reloads.
    if (!open || fieldsOf_ != dataset_ || fieldsVersion_ != dataset_->columnsVersion()) {
        // A closed dataset maps every column to -1, so fields_ keeps one entry per column either
        // way.
        fields_.clear();
        for (const GridColumn& c : columns_)
            fields_.append(open ? dataset_->fieldIndex(c.field) : -1);
        fieldsOf_ = open ? dataset_.data() : nullptr;
        fieldsVersion_ = open ? dataset_->columnsVersion() : 0;
    }
    const QList<int>& fields = fields_;
    // reloading_ stays true until this method returns, through the reloaded signal too. Any
    // current-row change the view makes meanwhile is ignored by DbGrid::rowChosen.
    const QScopedValueRollback busy(reloading_, true);
    // A reset is needed whenever the column-to-field mapping changed, or when the grid asks for
    // one (an editor is open). Otherwise only the row count and the contents change.
    if (fields != fieldIndex_ || (mustReset_ && mustReset_())) {
        beginResetModel();
        rows_ = rows;
        fieldIndex_ = fields;
        endResetModel();
    } else {
        // The same columns over other rows (another contract's lines): the rows differing
        // in number come or go at the end and the rest change in place. A reset would have
        // the view lay itself out again and drop its current cell, most of the cost of
        // showing the lines of the next contract.
        if (rows < rows_) {
            beginRemoveRows({}, rows, rows_ - 1);
            rows_ = rows;
            endRemoveRows();
        } else if (rows > rows_) {
            beginInsertRows({}, rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        }
        if (rows_ > 0 && !columns_.isEmpty())
            emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
    }
    emit reloaded();
}

void DatasetTableModel::fieldChanged(int field) {
    // Only the dataset's current record is repainted. Without a current record there is no row to
    // repaint.
    if (!dataset_ || dataset_->recNo() < 0) return;
    const int row = dataset_->recNo();
    // Computed columns are repainted too, because they are figured from the row that just changed.
    for (int c = 0; c < fieldIndex_.size(); ++c)
        if (fieldIndex_.at(c) == field || columns_.at(c).computed)
            emit dataChanged(index(row, c), index(row, c));
}

void DatasetTableModel::refreshComputed() {
    // Nothing to repaint in an empty grid. Each computed column is repainted over its full height.
    if (rows_ == 0) return;
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_.at(c).computed) emit dataChanged(index(0, c), index(rows_ - 1, c));
}

int DatasetTableModel::fieldOf(int column) const {
    // Out-of-range columns answer -1, the same as a column whose field was not found.
    return column >= 0 && column < fieldIndex_.size() ? fieldIndex_.at(column) : -1;
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_.size();
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !dataset_ || index.row() >= rows_) return {};
    const int f = fieldOf(index.column());
    const GridColumn& column = columns_.at(index.column());
    // The background is answered before any other role, for computed and field columns alike.
    if (role == Qt::BackgroundRole) return column.white ? QVariant(QColor(Qt::white)) : QVariant();
    if (column.computed) {
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        return column.computed(index.row());
    }
    if (f >= 0 && role == Qt::TextAlignmentRole && dataset_->columns().at(f).isNumber())
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (f < 0 || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    // Display and edit roles both give the formatted text, so an editor opens on exactly what the
    // cell shows.
    return displayText(&dataset_->columns().at(f), dataset_->rowValue(index.row(), f));
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !dataset_ || !index.isValid()) return false;
    const int f = fieldOf(index.column());
    // Columns with no field and read-only datasets refuse the edit. The bool from runGuarded is
    // what the view gets back.
    if (f < 0 || dataset_->readOnly()) return false;
    return runGuarded([&] {
        // The dataset is moved to the edited row first, so the value lands on that record and not
        // on whichever record was current.
        if (dataset_->recNo() != index.row()) dataset_->moveTo(index.row());
        const db::ColumnInfo& col = dataset_->columns().at(f);
        const QVariant v = parseInput(&col, value.toString());
        // Text equal to what the cell already shows changes nothing. The dataset is then not put
        // into editing just because an editor opened and closed.
        if (displayText(&col, dataset_->rowValue(index.row(), f)) == value.toString()) return;
        if (!dataset_->editing()) dataset_->edit();
        dataset_->field(f).setValue(v);
    });
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section >= 0 && section < columns_.size() ? columns_.at(section).caption : QString();
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // A cell is editable only when its column allows typing and is not computed, and the dataset
    // exists and is not read-only.
    if (index.isValid() && columns_.at(index.column()).editable &&
        !columns_.at(index.column()).computed && dataset_ && !dataset_->readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- DbGrid ----

namespace {

// Columns with a pick list are edited in a drop-down of its values.
class PickListDelegate final : public QStyledItemDelegate {
  public:
    // Keeps the model so that createEditor can read the column's pick list.
    PickListDelegate(DatasetTableModel* model, QObject* parent)
        : QStyledItemDelegate(parent), model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const QStringList& pick = model->columns().at(index.column()).pickList;
        // Columns without a pick list get the default editor.
        if (pick.isEmpty()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->addItems(pick);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* m,
                      const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            m->setData(index, box->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, m, index);
    }

  private:
    DatasetTableModel* model;
};

}  // namespace

DbGrid::DbGrid(QWidget* parent) : QTableView(parent), model_(new DatasetTableModel(this)) {
    setModel(model_);
    setItemDelegate(new PickListDelegate(model_, this));
    // One whole row is selected at a time, matching the dataset's single current record.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click belongs to the window (it opens a panel); typing starts an edit.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setDefaultSectionSize(64);
    horizontalHeader()->setHighlightSections(false);
    // The user's row changes go to rowChosen, and the model's reloads bring the view back to the
    // dataset's row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DbGrid::rowChosen);
    connect(model_, &DatasetTableModel::reloaded, this, &DbGrid::datasetMoved);
    // While a cell editor is open, a reload resets the model instead of changing rows in place.
    model_->setResetWhen([this] { return state() == QAbstractItemView::EditingState; });
}

void DbGrid::setDataset(db::Dataset* dataset) {
    // Only the old dataset's connection to the grid is dropped here. The model drops its own
    // connections in setDataset.
    if (model_->dataset()) disconnect(model_->dataset(), nullptr, this, nullptr);
    model_->setDataset(dataset);
    if (dataset) connect(dataset, &db::Dataset::currentChanged, this, &DbGrid::datasetMoved);
    // Moves the view onto the new dataset's current record at once.
    datasetMoved();
}

void DbGrid::setColumns(const QList<GridColumn>& columns) {
    model_->setColumns(columns);
    // Widths are applied after the model has the columns, so those sections exist. A width of -1
    // keeps the default of 64.
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).width > 0) setColumnWidth(c, columns.at(c).width);
}

void DbGrid::setGreyBackground() {
    QPalette p = palette();
    // Cells take the window colour. Only columns marked white then stand out, through
    // BackgroundRole.
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    setPalette(p);
}

void DbGrid::datasetMoved() {
    db::Dataset* ds = model_->dataset();
    const int row = ds && ds->active() ? ds->recNo() : -1;
    // Does nothing when there is no current record or the model does not show that row yet.
    if (row < 0 || row >= model_->rowCount()) return;
    if (currentIndex().row() == row) return;
    // following_ makes rowChosen ignore the row change this causes, so following the dataset does
    // not move it again.
    following_ = true;
    // Keeps the column the user was in. For example, with the dataset on record 3 and the view on
    // row 1, column 2, the current cell becomes row 3, column 2. With no current cell the column
    // is 0.
    const int column = qMax(0, currentIndex().column());
    setCurrentIndex(model_->index(row, column));
    following_ = false;
}

void DbGrid::rowChosen(const QModelIndex& current, const QModelIndex&) {
    db::Dataset* ds = model_->dataset();
    if (following_ || model_->reloading() || !ds || !ds->active() || !current.isValid()) return;
    if (current.row() == ds->recNo()) return;
    // Leaving a line posts it; when its rules refuse, the cursor stays on it.
    if (!runGuarded([&] { ds->moveTo(current.row()); })) datasetMoved();
}

}  // namespace corvane::ui
