#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

#include "platform/ui/data_link.h"
#include "platform/ui/dataset_list_model.h"

namespace corvane::ui {

// Data-aware controls over the client layer's datasets. Each shows one field of the
// current record, puts the dataset into edit on the user's first change and writes the
// value back; a refused change (input lock, read-only library) is undone without a word
// and an error from the database layer goes to the general error report.

// Gives a read-only control the grey of a disabled one and takes it out of the Tab order,
// while it can still be clicked and its text selected.
void makeGreyReadOnly(QWidget* control);

class DbEdit : public QLineEdit, public PendingEditor {
    Q_OBJECT
  public:
    explicit DbEdit(QWidget* parent = nullptr);

    void setField(db::Dataset* dataset, const QString& field);
    DataLink* link() const { return link_; }
    // Typed letters become capitals.
    void setUpperCase(bool on);
    // Read-only, grey and skipped by Tab.
    void setGreyReadOnly(bool on);
    // Shows a money field with every digit it holds instead of two decimals.
    void setFullNumber(bool on) { fullNumber_ = on; }

    bool commit() override;

  private:
    void refresh();
    void edited();

    DataLink* link_;
    bool upper_ = false;
    bool dirty_ = false;
    bool fullNumber_ = false;
};

class DbMemo : public QPlainTextEdit, public PendingEditor {
    Q_OBJECT
  public:
    explicit DbMemo(QWidget* parent = nullptr);

    void setField(db::Dataset* dataset, const QString& field);
    DataLink* link() const { return link_; }
    void setGreyReadOnly(bool on);
    bool commit() override;

  signals:
    void entered();
    void exited();

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void refresh();
    void edited();

    DataLink* link_;
    bool dirty_ = false;
    bool showing_ = false;
};

class DbCheckBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit DbCheckBox(QWidget* parent = nullptr);

    void setField(db::Dataset* dataset, const QString& field);
    void setValues(const QString& checked, const QString& unchecked);
    DataLink* link() const { return link_; }

  signals:
    void exited();

  protected:
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void refresh();
    void userClicked(bool checked);

    DataLink* link_;
    QString checkedValue_ = QStringLiteral("1");
    QString uncheckedValue_ = QStringLiteral("0");
};

// A drop-down of fixed values written as they are.
class DbComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DbComboBox(QWidget* parent = nullptr);

    void setField(db::Dataset* dataset, const QString& field);
    void setValues(const QStringList& values);
    DataLink* link() const { return link_; }

  private:
    void refresh();
    void chosen(int index);

    DataLink* link_;
};

// A drop-down over a list dataset: shows listField, writes keyField into the field.
class DbLookupCombo : public QComboBox {
    Q_OBJECT
  public:
    explicit DbLookupCombo(QWidget* parent = nullptr);

    void setField(db::Dataset* dataset, const QString& field);
    void setList(db::Dataset* list, const QString& keyField, const QString& listField);
    // Rows the open drop-down shows, and its width when wider than the control.
    void setDropDown(int rows, int width = 0);
    DataLink* link() const { return link_; }
    DatasetListModel* listModel() const { return model_; }

  private:
    void refresh();
    void chosen(int index);

    DataLink* link_;
    DatasetListModel* model_;
    QString keyField_;
};

}  // namespace corvane::ui
