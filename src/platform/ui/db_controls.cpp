/*
 * Data-aware controls built on DataLink: each control connects the link's refreshNeeded to a
 * refresh that rewrites what it shows from the field, and turns the user's action into a write
 * through the link. The two text controls keep a dirty flag. The first change calls startEdit, and
 * commit (on editingFinished, on focus out, or through commitFocusedEditor) converts the text and
 * writes it. Every write is followed by a refresh, so a refused or reformatted value is shown as
 * it was stored. The combo boxes and the check box block their own signals while refreshing.
 */
#include "platform/ui/db_controls.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QValidator>

#include "platform/db/gbk.h"

namespace corvane::ui {

namespace {

// Lets the user type no more than the column holds in GBK bytes, and capitals when asked.
class FieldTextValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    int maxBytes = 0;
    bool upper = false;

    State validate(QString& input, int&) const override {
        // Upper-casing here changes the input itself, so typed and pasted text both become
        // capitals.
        if (upper) input = input.toUpper();
        // The limit counts GBK bytes, not characters, so a character GBK encodes in two bytes
        // counts twice. A maxBytes of zero means no limit.
        if (maxBytes > 0 && gbk::byteLength(input) > maxBytes) return Invalid;
        return Acceptable;
    }
};

// Memo text keeps the Windows line ends it was stored with; the control works in '\n'.
QString memoForDisplay(const QString& stored) {
    QString s = stored;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A lone '\r' left after the first pass also breaks the line, so "a\r\nb\rc" shows as three
    // lines.
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString memoForStore(const QString& shown) {
    QString s = shown;
    // Every '\n' becomes "\r\n", so text stored with a lone '\r' comes back with "\r\n" after an
    // edit.
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

}  // namespace

void makeGreyReadOnly(QWidget* control) {
    QPalette p = control->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    control->setPalette(p);
    control->setFocusPolicy(Qt::ClickFocus);
}

// ---- DbEdit ----

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), link_(new DataLink(this)) {
    // The control owns this validator, and setUpperCase and refresh cast validator() back to
    // FieldTextValidator.
    setValidator(new FieldTextValidator(this));
    connect(link_, &DataLink::refreshNeeded, this, &DbEdit::refresh);
    connect(this, &QLineEdit::textEdited, this, &DbEdit::edited);
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

void DbEdit::setField(db::Dataset* dataset, const QString& field) {
    link_->setField(dataset, field);
}

void DbEdit::setUpperCase(bool on) {
    upper_ = on;
    static_cast<FieldTextValidator*>(const_cast<QValidator*>(validator()))->upper = on;
}

void DbEdit::setGreyReadOnly(bool on) {
    setReadOnly(on);
    if (on) makeGreyReadOnly(this);
}

void DbEdit::refresh() {
    dirty_ = false;
    const db::ColumnInfo* col = link_->column();
    auto* v = static_cast<FieldTextValidator*>(const_cast<QValidator*>(validator()));
    // Set again on every refresh, because the field or its dataset's columns may have changed. A
    // non-text column gets no limit.
    v->maxBytes = col && col->isText() ? col->width : 0;
    const QString shown = ui::displayText(col, link_->value(), fullNumber_);
    if (text() != shown) setText(shown);
}

void DbEdit::edited() {
    // Only the first keystroke since the last refresh starts the edit; later ones only change the
    // text.
    if (dirty_) return;
    if (!link_->startEdit()) {
        // The change was refused, so showing the field again undoes the keystroke.
        refresh();
        return;
    }
    dirty_ = true;
}

bool DbEdit::commit() {
    if (!dirty_) return true;
    // Cleared before writing, so a second commit during the write returns true at once.
    dirty_ = false;
    bool ok = false;
    // parseInput throws for text the column cannot hold. For example, "12a" in an Int column goes
    // to the error report and leaves ok false, and the refresh below puts the stored value back.
    runGuarded([&] { ok = link_->write(parseInput(link_->column(), text())); });
    refresh();
    return ok;
}

// ---- DbMemo ----

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), link_(new DataLink(this)) {
    setTabChangesFocus(true);
    // Laying out a memo's text is the dearest part of showing a contract; the memos of
    // pages not in view wait until they are.
    link_->setDeferWhileHidden(true);
    connect(link_, &DataLink::refreshNeeded, this, &DbMemo::refresh);
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::edited);
}

void DbMemo::setField(db::Dataset* dataset, const QString& field) {
    link_->setField(dataset, field);
}

void DbMemo::setGreyReadOnly(bool on) {
    setReadOnly(on);
    if (on) makeGreyReadOnly(this);
}

void DbMemo::refresh() {
    dirty_ = false;
    const QString shown = memoForDisplay(link_->value().toString());
    if (toPlainText() == shown) return;
    // Marks the text as set by refresh, so that edited ignores the textChanged it causes instead
    // of starting an edit.
    showing_ = true;
    setPlainText(shown);
    showing_ = false;
}

void DbMemo::edited() {
    if (showing_ || dirty_ || isReadOnly()) return;
    if (!link_->startEdit()) {
        refresh();
        return;
    }
    dirty_ = true;
}

bool DbMemo::commit() {
    if (!dirty_) return true;
    dirty_ = false;
    // The text needs no parsing, and write already guards the dataset calls itself.
    const bool ok = link_->write(memoForStore(toPlainText()));
    refresh();
    return ok;
}

void DbMemo::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    emit entered();
}

void DbMemo::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    // Committed before exited is emitted, so a handler of exited finds the field already written.
    commit();
    emit exited();
}

// ---- DbCheckBox ----

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent), link_(new DataLink(this)) {
    connect(link_, &DataLink::refreshNeeded, this, &DbCheckBox::refresh);
    connect(this, &QCheckBox::clicked, this, &DbCheckBox::userClicked);
}

void DbCheckBox::setField(db::Dataset* dataset, const QString& field) {
    link_->setField(dataset, field);
}

void DbCheckBox::setValues(const QString& checked, const QString& unchecked) {
    checkedValue_ = checked;
    uncheckedValue_ = unchecked;
    refresh();
}

void DbCheckBox::refresh() {
    const QSignalBlocker block(this);
    // Trailing blanks are ignored, so a fixed-width "1 " counts as checked. Any other value, null
    // included, shows unchecked.
    setChecked(gbk::rtrim(link_->value().toString()) == checkedValue_);
}

void DbCheckBox::userClicked(bool checked) {
    link_->write(checked ? checkedValue_ : uncheckedValue_);
    // A refused write leaves the field unchanged, and this refresh turns the box back.
    refresh();
}

void DbCheckBox::focusOutEvent(QFocusEvent* e) {
    QCheckBox::focusOutEvent(e);
    emit exited();
}

// ---- DbComboBox ----

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent), link_(new DataLink(this)) {
    connect(link_, &DataLink::refreshNeeded, this, &DbComboBox::refresh);
    connect(this, &QComboBox::activated, this, &DbComboBox::chosen);
}

void DbComboBox::setField(db::Dataset* dataset, const QString& field) {
    link_->setField(dataset, field);
}

void DbComboBox::setValues(const QStringList& values) {
    const QSignalBlocker block(this);
    clear();
    addItems(values);
    refresh();
}

void DbComboBox::refresh() {
    const QSignalBlocker block(this);
    // A value that is not in the list gives -1, which leaves no item chosen.
    setCurrentIndex(findText(gbk::rtrim(link_->value().toString()), Qt::MatchExactly));
}

void DbComboBox::chosen(int index) {
    if (index >= 0) link_->write(itemText(index));
    refresh();
}

// ---- DbLookupCombo ----

DbLookupCombo::DbLookupCombo(QWidget* parent)
    : QComboBox(parent), link_(new DataLink(this)), model_(new DatasetListModel(this)) {
    setModel(model_);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(link_, &DataLink::refreshNeeded, this, &DbLookupCombo::refresh);
    // A reload may put other rows at each index, so the current row is looked up again.
    connect(model_, &QAbstractItemModel::modelReset, this, &DbLookupCombo::refresh);
    connect(this, &QComboBox::activated, this, &DbLookupCombo::chosen);
}

void DbLookupCombo::setField(db::Dataset* dataset, const QString& field) {
    link_->setField(dataset, field);
}

void DbLookupCombo::setList(db::Dataset* list, const QString& keyField, const QString& listField) {
    keyField_ = keyField;
    model_->setDataset(list, listField);
}

void DbLookupCombo::setDropDown(int rows, int width) {
    setMaxVisibleItems(rows);
    if (width > 0) view()->setMinimumWidth(width);
}

void DbLookupCombo::refresh() {
    const QSignalBlocker block(this);
    setCurrentIndex(model_->rowOf(keyField_, link_->value()));
}

void DbLookupCombo::chosen(int index) {
    db::Dataset* list = model_->dataset();
    if (index >= 0 && list) {
        const int key = list->fieldIndex(keyField_);
        // The row index of the model is the row of the list dataset, so the key is read from the
        // very row chosen.
        if (key >= 0) link_->write(list->rowValue(index, key));
    }
    refresh();
}

}  // namespace corvane::ui
