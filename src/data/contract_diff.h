#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <initializer_list>
#include <optional>
#include <utility>

// What changed between two versions of one contract: the version a signer signed last (the
// latest archived copy, taken when it was amended) and the version he is shown now. Values
// are compared as the library keeps them: fixed-width text without its trailing blanks, a
// null text as a blank one, numbers at the four decimals a money column keeps, dates by day.
namespace corvane::contract_diff {

// Where an archived version came from.
struct ArchiveInfo {
    int archiveNo = 0;
    QDateTime archived;
    QString archivedBy;
};

// The columns compared, with the labels the window gives them.
struct Column {
    const char* name;
    const char* label;
    enum class Kind { Text, Number, Money, Date } kind;
};
const QVector<Column>& headerColumns();
const QVector<Column>& lineColumns();

// One stored value as read: a whole number, a real, a text (UTF-8, kept in its row's
// buffer), or any other value kept aside as it came.
struct Stored {
    // Decimal: a number with a fraction as a server wrote it, kept as text and read only
    // when it is compared with a different text or shown.
    enum class Is : quint8 { Null, Whole, Real, Text, Decimal, Other };
    Is is = Is::Null;
    union {
        qint64 whole = 0;
        double real;
        struct {
            quint32 from, size;
        } text;
        int other;
    };
};

// One row of a version: its stored values by the place of their column, as the version
// statements select them (the header's in headerColumns() order; a line's "id" first, then
// lineColumns() order), so that a comparison takes each by its place and compares the
// stored form without making a value object of it. Built by hand, values go by name; a
// name of no compared column is not kept.
template <bool IsLine>
class Fields {
  public:
    static constexpr int kCount = IsLine ? 10 : 14;

    Fields() = default;
    Fields(const QVariantMap& named);
    Fields(std::initializer_list<std::pair<QString, QVariant>> named);
    // For a reader that puts stored values straight in: a whole number or a real, a number
    // written as text (kept as text when it is none), and a text at a place of the buffer
    // the rows of one read share (handed over by shareText once they are all read).
    void setWhole(int place, qint64 v);
    void setReal(int place, double v);
    void setNumber(int place, const char* text, int length, QByteArray& buffer);
    void setText(int place, const char* text, int length, QByteArray& buffer);
    void shareText(const QByteArray& buffer) { text_ = buffer; }

    // The columns' names in place order, and a name's place (-1 for one not kept).
    static const QStringList& names();
    static int place(QStringView name);

    const Stored& stored(int place) const { return cells_[place]; }
    QByteArrayView bytes(const Stored& s) const {
        return QByteArrayView(text_.constData() + s.text.from, s.text.size);
    }
    // A value as Qt's drivers give it: whole numbers as qint64, reals as double, text as
    // QString, nulls invalid.
    QVariant at(int place) const;
    QVariant value(const QString& name) const;
    void set(int place, const QVariant& value);

    // A value by name, to read or replace.
    class Slot {
      public:
        Slot(Fields& f, int place) : f_(f), place_(place) {}
        Slot& operator=(const QVariant& v) {
            if (place_ >= 0) f_.set(place_, v);
            return *this;
        }
        operator QVariant() const { return place_ >= 0 ? f_.at(place_) : QVariant(); }

      private:
        Fields& f_;
        int place_;
    };
    Slot operator[](const QString& name) { return Slot(*this, place(name)); }
    QVariantMap toMap() const;

  private:
    Stored cells_[kCount];
    QByteArray text_;
    QVector<QVariant> others_;
};
using HeaderFields = Fields<false>;
using LineFields = Fields<true>;
extern template class Fields<false>;
extern template class Fields<true>;

// One version: the header's compared columns and each line's, as read.
struct Version {
    HeaderFields header;
    QVector<LineFields> lines;
};

// Whether two stored values are the same for a reader of the contract.
bool sameValue(Column::Kind kind, const QVariant& a, const QVariant& b);
// A value as the summary shows it.
QString shown(Column::Kind kind, const QVariant& value);

// A compared value as the summary shows it (shown()), written when first read: a comparison
// of many lines writes only the values someone reads.
class ShownValue {
  public:
    ShownValue() = default;
    ShownValue(const QString& text) : text_(text), written_(true) {}
    ShownValue(Column::Kind kind, const QVariant& value) : kind_(kind), value_(value) {}

    const QString& text() const;
    operator QString() const { return text(); }
    bool isEmpty() const { return text().isEmpty(); }
    friend bool operator==(const ShownValue& a, const QString& b) { return a.text() == b; }
    friend bool operator==(const QString& a, const ShownValue& b) { return a == b.text(); }
    friend bool operator!=(const ShownValue& a, const QString& b) { return a.text() != b; }

  private:
    Column::Kind kind_ = Column::Kind::Text;
    QVariant value_;
    mutable QString text_;
    mutable bool written_ = false;
};

struct FieldChange {
    QString column;
    QString label;
    ShownValue before, after;  // as shown: money with two decimals, dates as 2026.03.05
};

struct LineChange {
    enum class Kind { Added, Removed, Changed };
    Kind kind = Kind::Changed;
    int sequence = 0;  // the line's number now; removed lines their number then
    QString goodno;
    QVector<FieldChange> fields;  // Changed: what differs; Added, Removed: what it holds
};

struct Difference {
    QVector<FieldChange> header;
    QVector<LineChange> lines;
    int added = 0, removed = 0, changed = 0;
    bool empty() const { return header.isEmpty() && lines.isEmpty(); }
};

// Lines are matched by their id (the archive keeps it); a line without one by its number.
Difference compare(const Version& before, const Version& after);

// The summary a signer reads above the password: with an archived version, the totals old
// and new first, then the counts, then header changes and each line's; without one, what is
// being signed for the first time.
QStringList summary(const Version& current, const std::optional<Version>& archived,
                    const ArchiveInfo& info = {});

}  // namespace corvane::contract_diff
