#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <optional>

// What changed between two versions of one contract: the version a signer signed last (the
// latest archived copy, taken when it was amended) and the version he is shown now. Values
// are compared as the library keeps them: fixed-width text without its trailing blanks, a
// null text as a blank one, numbers at the four decimals a money column keeps, dates by day.
namespace corvane::contract_diff {

// One version: the header's columns and the lines' columns by name, as read.
struct Version {
    QVariantMap header;
    QVector<QVariantMap> lines;
};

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
// The names a version's maps are keyed by, in key order: the header's compared columns, and
// the lines' with "id" added. A reader that keys its maps with these very strings lets a
// comparison of many lines take each line's values in order instead of looking each name up.
const QStringList& headerKeys();
const QStringList& lineKeys();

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
