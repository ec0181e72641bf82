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

struct FieldChange {
    QString column;
    QString label;
    QString before, after;  // as shown: money with two decimals, dates as 2026.03.05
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

// The columns compared, with the labels the window gives them.
struct Column {
    const char* name;
    const char* label;
    enum class Kind { Text, Number, Money, Date } kind;
};
const QVector<Column>& headerColumns();
const QVector<Column>& lineColumns();

// Whether two stored values are the same for a reader of the contract.
bool sameValue(Column::Kind kind, const QVariant& a, const QVariant& b);
// A value as the summary shows it.
QString shown(Column::Kind kind, const QVariant& value);

// Lines are matched by their id (the archive keeps it); a line without one by its number.
Difference compare(const Version& before, const Version& after);

// The summary a signer reads above the password: with an archived version, the totals old
// and new first, then the counts, then header changes and each line's; without one, what is
// being signed for the first time.
QStringList summary(const Version& current, const std::optional<Version>& archived,
                    const ArchiveInfo& info = {});

}  // namespace corvane::contract_diff
