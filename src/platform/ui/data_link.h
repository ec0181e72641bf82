#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

#include "platform/db/dataset.h"

namespace corvane::ui {

// Runs a user action against the datasets: a silent refusal ends it without a word, an
// error the database layer raised goes to the general error report. True when it ran.
bool runGuarded(const std::function<void()>& action);

// What a data-aware control that holds typed text not yet written can do about it.
class PendingEditor {
  public:
    virtual ~PendingEditor() = default;
    // Writes the control's text into its field when the user changed it; false when the
    // field refused it.
    virtual bool commit() = 0;
};

// Writes the text of the data-aware control that has the focus in window, so a command
// started from a button that takes no focus (a navigator's post, for example) sees what
// was typed.
bool commitFocusedEditor(QWidget* window);

// Binds one control to one field of a dataset: tells it when the shown value may have
// changed and writes values back, putting the dataset into edit first.
class DataLink : public QObject {
    Q_OBJECT
  public:
    explicit DataLink(QObject* owner);

    void setField(db::Dataset* dataset, const QString& field);
    // Lets the control, while it is hidden on a shown window (another tab page), be put
    // right when it comes into view instead of at every move. Only for controls nothing
    // reads the text of but the user: a costly memo, not the number a rule reads back.
    void setDeferWhileHidden(bool on);
    db::Dataset* dataset() const { return dataset_; }
    const QString& fieldName() const { return field_; }
    // Index of the field in the open dataset; -1 when closed or absent.
    int fieldIndex() const;
    const db::ColumnInfo* column() const;
    // True when there is a current record to show.
    bool hasRecord() const;
    QVariant value() const;

    // Puts the dataset into edit if it is browsing. False when the change may not start:
    // no record, a read-only dataset (both silently) or a rule refused it.
    bool startEdit();
    // Sets the field, starting the edit first. False when refused.
    bool write(const QVariant& value);

  signals:
    // The value shown may differ from the field's: show the field again.
    void refreshNeeded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void changed(int field);

    QPointer<db::Dataset> dataset_;
    QString field_;
    bool writing_ = false;
    // What the control was last told to show: a move, a re-read or a rule's write that leaves
    // the same value (of the same column) leaves the control alone. Forgotten as soon as the
    // control starts a change of its own, so its typing is always put right again.
    bool seen_ = false;
    int seenIndex_ = -1;
    quint64 seenVersion_ = 0;  // of the columns: a reopened table may give the field another width
    QVariant seenValue_;
    QWidget* deferring_ = nullptr;
    // The field's index as last looked up, for the columns of that version.
    mutable int index_ = -1;
    mutable quint64 indexVersion_ = 0;
    mutable const db::Dataset* indexOf_ = nullptr;
    bool stale_ = false;
};

}  // namespace corvane::ui

namespace corvane::ui {

// How a control shows a field's value: text without trailing blanks, money with two decimals
// and thousands separators (unless fullNumber asks for every digit), other numbers as the
// client layer writes them, dates in the module's date format.
QString displayText(const db::ColumnInfo* column, const QVariant& value, bool fullNumber = false);
// A number as the client layer writes it: up to 15 significant digits, no trailing zeros.
QString numberText(double value);
// An amount of money as the window shows it: "12,260.77", rounded to the fen as the printed
// contract rounds it (money::fen).
QString formatMoney(double amount);
// The value typed text stands for in a field of this column; an empty text is no value.
// Throws db::DbError when the text is not a number or a date the column needs.
QVariant parseInput(const db::ColumnInfo* column, const QString& text);

}  // namespace corvane::ui
