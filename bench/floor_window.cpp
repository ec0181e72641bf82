/*
 * Builds a copy of the module's main window from the generated form as plain widgets, then drives
 * it with the header and lines selects taken from a recorded move and run through RawDb. The
 * constructor prepares the first select on ordera and the first on orderb, maps each column of
 * those selects to a control by name, and gives the grid a table model. valuesFor turns a move's
 * binds into values for those two statements before timing. move then fetches the rows and writes
 * only the texts that changed; a memo out of view defers its text until it is shown.
 */
#include "floor_window.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTableView>
#include <stdexcept>

#include "library_site.h"
#include "ui_fmfloor.h"

namespace corvane::bench {

namespace {

// Declared ahead because Bound keeps a pointer to it.
class MemoInView;

// A control and the column of a statement's row it shows.
struct Bound {
    // An index into the row that the bound statement returns.
    int column;
    QWidget* widget;
    // Chooses how show casts and writes to the widget.
    enum Kind { Line, Memo, Combo, Check } kind;
    // Set only for the Memo kind; the object is parented to the memo widget.
    MemoInView* memo = nullptr;
    bool date = false;  // a date and time of which the window shows the date
};

// The columns of a select, lower case, in the order of its list.
QStringList selectColumns(const QString& sql) {
    // Assumes the text begins with "select " (7 characters). For example, select a, b::text, "C"
    // from t gives a, b, c: the cast is cut at "::", and the quotes and the case are dropped.
    const qsizetype from = sql.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
    QStringList cols = sql.mid(7, from - 7).split(QLatin1Char(','));
    for (QString& c : cols)
        c = c.section(QLatin1String("::"), 0, 0).trimmed().remove(QLatin1Char('"')).toLower();
    return cols;
}

// A value as text, as a plain program writes it: numbers with two decimals, text without the
// fixed-width fields' padding.
QString textOf(const RawValue& v) {
    // Null gives an empty string, an integer prints plainly, and a real prints with two decimals,
    // so 3.5 becomes "3.50". Any other kind is taken as UTF-8 text.
    switch (v.kind) {
        case RawValue::Null:
            return {};
        case RawValue::Int:
            return QString::number(v.i);
        case RawValue::Real:
            return QString::number(v.d, 'f', 2);
        default: {
            qsizetype n = qsizetype(v.s.size());
            while (n > 0 && v.s[size_t(n - 1)] == ' ') --n;
            return QString::fromUtf8(v.s.data(), n);
        }
    }
}

double numberOf(const RawValue& v) {
    return v.kind == RawValue::Real  ? v.d
           : v.kind == RawValue::Int ? double(v.i)
                                     : std::strtod(v.s.c_str(), nullptr);
}

// A memo not in view (another tab page, a closed panel) is written when it comes into view,
// as the module's window does: laying out a memo's text is the dearest part of a move and
// no one sees it there.
class MemoInView : public QObject {
  public:
    // Parented to the memo, so it is deleted with it; it watches the memo's own events.
    explicit MemoInView(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {
        memo->installEventFilter(this);
    }
    void set(const QString& text) {
        // Defers only while the memo is hidden inside a visible window. While the whole window is
        // hidden, the text is written at once.
        if (!memo_->isVisible() && memo_->window()->isVisible()) {
            pending_ = text;
            stale_ = true;
            return;
        }
        // Clearing the flag stops an older pending text from being written later, at the next
        // Show.
        stale_ = false;
        // Writing the same text again would redo the layout, so it is skipped.
        if (memo_->toPlainText() != text) memo_->setPlainText(text);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The pending text is written on Show. The base class's result is returned, so the event
        // still reaches the memo.
        if (watched == memo_ && event->type() == QEvent::Show && stale_) set(pending_);
        return QObject::eventFilter(watched, event);
    }

  private:
    QPlainTextEdit* memo_;
    QString pending_;
    bool stale_ = false;
};

// text is taken by value, so cutting the time off changes only this copy.
void show(const Bound& b, QString text) {
    // For date fields, "D T" keeps only "D". The time > 0 test stops a leading space from emptying
    // the text.
    if (const qsizetype time = text.indexOf(QLatin1Char(' ')); b.date && time > 0)
        text.truncate(time);
    switch (b.kind) {
        case Bound::Line: {
            auto* e = static_cast<QLineEdit*>(b.widget);
            // Each branch writes only on a change, so unchanged controls neither lay out again nor
            // emit signals.
            if (e->text() != text) e->setText(text);
            break;
        }
        case Bound::Memo:
            b.memo->set(text);
            break;
        case Bound::Combo: {
            auto* c = static_cast<QComboBox*>(b.widget);
            // The combo was made editable when it was bound, so setEditText can show text that is
            // not one of its entries.
            if (c->currentText() != text) c->setEditText(text);
            break;
        }
        case Bound::Check: {
            auto* c = static_cast<QCheckBox*>(b.widget);
            // Only the exact text "1" checks the box; any other text, empty included, unchecks it.
            const bool on = text == QLatin1String("1");
            if (c->isChecked() != on) c->setChecked(on);
            break;
        }
    }
}

// The lines as the grid shows them: the rows as read, each cell written when the view asks
// for it (the visible ones), as a plain table model does.
class LinesModel : public QAbstractTableModel {
  public:
    // columns maps each grid column to an index in the row, with -1 for a figured column. amount
    // and rate are row indices used for the figured columns.
    LinesModel(std::vector<int> columns, int amount, int rate, QObject* parent)
        : QAbstractTableModel(parent), columns_(std::move(columns)), amount_(amount), rate_(rate) {}

    void setRows(std::vector<std::vector<RawValue>> rows) {
        // A reset makes the view ask again for every visible cell.
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(columns_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only display text is served; every other role gets an empty QVariant.
        if (role != Qt::DisplayRole) return {};
        const std::vector<RawValue>& l = rows_[size_t(index.row())];
        const int from = columns_[size_t(index.column())];
        if (from >= 0) return textOf(l[size_t(from)]);
        // The drawback and the net cost, figured from the line.
        const double amount = numberOf(l[size_t(amount_)]);
        // For amount 41.25 at rate 16: 41.25 × 16 / 100 = 6.6, then 6.6 / 1.13 ≈ 5.84; the net
        // cost is 41.25 − 5.84 ≈ 35.41.
        const double drawback = amount * numberOf(l[size_t(rate_)]) / 100.0 / 1.13;
        // Grid column 7 is the drawback. Any other figured column shows amount − drawback, which
        // makes column 8 the net cost.
        return QString::number(index.column() == 7 ? drawback : amount - drawback, 'f', 2);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // One title for each of the 13 grid columns. value() returns an empty string for a section
        // out of range.
        static const QStringList titles = {"序号",     "货号",   "中文品名", "数量",   "单位",
                                           "单价",     "金额",   "退税额",   "净成本", "打印货号",
                                           "打印数量", "退税率", "海关编码"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole) return titles.value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

  private:
    std::vector<int> columns_;
    int amount_, rate_;
    std::vector<std::vector<RawValue>> rows_;
};

}  // namespace

// Holds the form and the bindings the constructor builds; move and shownNumber read them.
struct FloorWindow::Ui {
    Ui_FloorMain form;
    std::vector<Bound> header, line;
    std::vector<int> grid;  // the lines' column of each grid column; -1 for the figured ones
    // Stay -1 until the constructor finds these columns in the lines select.
    int amount = -1, rate = -1;
    LinesModel* lines = nullptr;
    QStringListModel* keys = nullptr;
    QComboBox* selector = nullptr;
    QLineEdit* number = nullptr;
};

FloorWindow::FloorWindow(RawDb& db, const std::vector<Sent>& move, const QStringList& keys)
    : db_(db), window_(std::make_unique<QMainWindow>()), ui_(std::make_unique<Ui>()) {
    QStringList headerCols, lineCols;
    // The first statement on each table is the header's or the lines' read (a later one on
    // the header is the signatures' check).
    for (const Sent& s : move) {
        // The header_ < 0 and lines_ < 0 tests keep only the first statement on each table. The
        // spaces around the table name keep other tables whose names start the same from matching.
        if (header_ < 0 && s.sql.contains(QLatin1String(" from ordera "))) {
            header_ = db.prepare(s.sql);
            headerCols = selectColumns(s.sql);
        } else if (lines_ < 0 && s.sql.contains(QLatin1String(" from orderb "))) {
            lines_ = db.prepare(s.sql);
            lineCols = selectColumns(s.sql);
        }
    }
    // Without both statements there is nothing for move to run, so construction stops here.
    if (header_ < 0 || lines_ < 0) throw std::runtime_error("a move without header and lines");

    ui_->form.setupUi(window_.get());
    // A fixed size, so each paint covers the same area.
    window_->setFixedSize(780, 560);
    // The panels the module's window hides at the start.
    ui_->form.PanelB->hide();
    ui_->form.pl2_Ord->hide();
    ui_->form.PanelInsert->hide();
    ui_->form.PageControl1->setCurrentWidget(ui_->form.pgContractA);

    auto bind = [&](std::vector<Bound>& to, const QStringList& cols, const char* field,
                    const char* control) {
        // The field is lowered to match the lower-case column names from selectColumns. A missing
        // column or a missing control name throws, so a changed form or select stops construction.
        const int col = int(cols.indexOf(QString::fromLatin1(field).toLower()));
        QWidget* w = window_->findChild<QWidget*>(QLatin1String(control));
        if (col < 0 || !w) throw std::runtime_error(std::string("floor: no ") + control);
        Bound::Kind kind = Bound::Line;
        MemoInView* memo = nullptr;
        // The kind comes from the widget's class. A widget that is not a memo, combo or check box
        // is written as a line edit.
        if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            kind = Bound::Memo, memo = new MemoInView(m);
        if (auto* c = qobject_cast<QComboBox*>(w)) kind = Bound::Combo, c->setEditable(true);
        if (qobject_cast<QCheckBox*>(w)) kind = Bound::Check;
        // Only these two fields are cut to their date part.
        const bool date = !qstrcmp(field, "signdate") || !qstrcmp(field, "inputdate");
        to.push_back({col, w, kind, memo, date});
    };
    // Pairs of a field in the header select and the object name of its control in the form.
    const std::pair<const char*, const char*> header[] = {{"orderno", "dbedKey"},
                                                          {"numc", "DBLookupComboBox1"},
                                                          {"trade_method", "dbTradeMethod"},
                                                          {"sign_site", "DBEdit29"},
                                                          {"signdate", "DBEdSignDate"},
                                                          {"supplier", "dblkbuyer"},
                                                          {"fax", "DBEdit32"},
                                                          {"telephone", "DBEdit33"},
                                                          {"IsDrawback", "DBComboBox4"},
                                                          {"complete", "DBCheckBox1"},
                                                          {"total_quantity", "DBEdit2"},
                                                          {"total_amount", "DBEdit22"},
                                                          {"total_drawback_Amount", "DBEdit3"},
                                                          {"inputdate", "DBEdit1"},
                                                          {"comments", "DBMemo3"},
                                                          {"general_terms", "DBMemo4"},
                                                          {"process_record", "DBMemo5"}};
    for (const auto& [field, control] : header) bind(ui_->header, headerCols, field, control);
    const std::pair<const char*, const char*> line[] = {{"goodno", "DBEdNumg"},
                                                        {"sequence", "dbedSequence"},
                                                        {"IsPrint_Goodno", "DBComboBox2"},
                                                        {"hscode", "dblkCommNo"},
                                                        {"chinese_description", "DBEdit31"},
                                                        {"quantity", "dbQuantity"},
                                                        {"unit", "dblkUnit"},
                                                        {"IsPrint_quantity", "DBComboBox5"},
                                                        {"price", "Dbprice"},
                                                        {"amount", "DBAmount"},
                                                        {"drawback_rate", "DBEdit38"},
                                                        {"comments", "DBMemo1"}};
    for (const auto& [field, control] : line) bind(ui_->line, lineCols, field, control);

    // The lines' grid with the module's columns, the two figured ones included.
    const char* grid[] = {"sequence",
                          "goodno",
                          "chinese_description",
                          "quantity",
                          "unit",
                          "price",
                          "amount",
                          "",
                          "",
                          "IsPrint_Goodno",
                          "IsPrint_quantity",
                          "drawback_rate",
                          "hscode"};
    // An empty name gives -1, which marks the two figured columns at positions 7 and 8.
    for (const char* g : grid) ui_->grid.push_back(*g ? int(lineCols.indexOf(g)) : -1);
    ui_->amount = int(lineCols.indexOf(QStringLiteral("amount")));
    ui_->rate = int(lineCols.indexOf(QStringLiteral("drawback_rate")));
    // Parented to the window, so the model is destroyed with it.
    ui_->lines = new LinesModel(ui_->grid, ui_->amount, ui_->rate, window_.get());
    ui_->form.dbgrid1->setModel(ui_->lines);

    // The key selector lists keys; move picks an entry by its row.
    ui_->keys = new QStringListModel(keys, window_.get());
    ui_->selector = ui_->form.vwKey;
    ui_->selector->setModel(ui_->keys);
    // dbedKey is also bound to orderno in the header, so shownNumber reads the number move last
    // wrote.
    ui_->number = ui_->form.dbedKey;
    // Shown at once, so paint has something to draw and MemoInView's visibility tests apply.
    window_->show();
}

// Defined here, where Ui is a complete type, as unique_ptr<Ui> needs to destroy it.
FloorWindow::~FloorWindow() = default;

// Uses the same first-on-each-table rule as the constructor, so the values line up with the
// prepared statements. A move without one of the statements leaves that vector empty.
FloorWindow::Values FloorWindow::valuesFor(const std::vector<Sent>& move, int row) const {
    Values v;
    v.row = row;
    bool header = false, lines = false;
    for (const Sent& s : move) {
        if (!header && s.sql.contains(QLatin1String(" from ordera ")))
            v.header = db_.values(header_, s.binds), header = true;
        else if (!lines && s.sql.contains(QLatin1String(" from orderb ")))
            v.lines = db_.values(lines_, s.binds), lines = true;
    }
    return v;
}

void FloorWindow::move(const Values& v) {
    // Both statements are run before any widget is touched.
    const std::vector<RawValue> header = db_.firstRow(header_, v.header);
    std::vector<std::vector<RawValue>> lines = db_.rows(lines_, v.lines);
    {
        // The blocker stops changing the selector's index from running the selector's own signal
        // handlers.
        const QSignalBlocker quiet(ui_->selector);
        ui_->selector->setCurrentIndex(v.row);
    }
    for (const Bound& b : ui_->header)
        show(b, header.empty() ? QString() : textOf(header[size_t(b.column)]));
    for (const Bound& b : ui_->line)
        show(b, lines.empty() ? QString() : textOf(lines.front()[size_t(b.column)]));

    // The rows are moved into the model last, once the controls are set.
    ui_->lines->setRows(std::move(lines));
}

void FloorWindow::paint() {
    // repaint paints at once, unlike update, which only schedules a paint.
    window_->repaint();
}

QString FloorWindow::shownNumber() const {
    return ui_->number->text();
}

}  // namespace corvane::bench
