#include "data/contract_diff.h"

#include <QHash>
#include <QSet>
#include <cmath>

#include "platform/db/gbk.h"
#include "platform/money/money.h"

namespace corvane::contract_diff {

using Kind = Column::Kind;

const QVector<Column>& headerColumns() {
    static const QVector<Column> columns = {
        {"supplier", "工厂", Kind::Text},
        {"numc", "外销合同号", Kind::Text},
        {"trade_method", "贸易方式", Kind::Text},
        {"sign_site", "签约地点", Kind::Text},
        {"signdate", "签约日期", Kind::Date},
        {"inputdate", "输入日期", Kind::Date},
        {"telephone", "我方Tel", Kind::Text},
        {"fax", "我方传真", Kind::Text},
        {"total_quantity", "总数量", Kind::Number},
        {"total_amount", "总金额", Kind::Money},
        {"IsDrawback", "是否退税", Kind::Text},
        {"total_drawback_Amount", "总退税额", Kind::Money},
        {"comments", "其他说明", Kind::Text},
        {"general_terms", "总说明/条款", Kind::Text},
    };
    return columns;
}

const QVector<Column>& lineColumns() {
    static const QVector<Column> columns = {
        {"sequence", "序号", Kind::Number},
        {"goodno", "货号", Kind::Text},
        {"chinese_description", "中文品名", Kind::Text},
        {"quantity", "数量", Kind::Number},
        {"unit", "单位", Kind::Text},
        {"price", "采购价", Kind::Number},
        {"amount", "金额", Kind::Money},
        {"drawback_rate", "退税率", Kind::Number},
        {"comments", "备注", Kind::Text},
    };
    return columns;
}

namespace {

QStringList sortedNames(const QVector<Column>& columns, bool withId) {
    QStringList names;
    if (withId) names << QStringLiteral("id");
    for (const Column& c : columns) names << QLatin1String(c.name);
    names.sort();
    return names;
}

}  // namespace

const QStringList& headerKeys() {
    static const QStringList keys = sortedNames(headerColumns(), false);
    return keys;
}

const QStringList& lineKeys() {
    static const QStringList keys = sortedNames(lineColumns(), true);
    return keys;
}

namespace {

QString text(const QVariant& v) {
    return v.isNull() ? QString() : gbk::rtrim(v.toString());
}

// A stored text without its trailing blanks, a null as blank, seen without a copy.
QStringView blankless(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ') --n;
    return QStringView(s).left(n);
}
// The text a stored value holds, without a copy when it is one already.
const QString& textOf(const QVariant& v, QString& converted) {
    if (v.typeId() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    if (!v.isNull()) converted = v.toString();
    return converted;
}
bool sameText(const QVariant& a, const QVariant& b) {
    QString ca, cb;
    return blankless(textOf(a, ca)) == blankless(textOf(b, cb));
}

// A number as a whole count of ten-thousandths; nothing for a null or what is no number.
std::optional<qint64> stored(const QVariant& v) {
    if (v.typeId() == QMetaType::Double)
        return money::stored(*static_cast<const double*>(v.constData()));
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return money::stored(d);
}

QDate day(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (dt.isValid()) return dt.date();
    return QDate::fromString(s.left(10), Qt::ISODate);
}

}  // namespace

bool sameValue(Kind kind, const QVariant& a, const QVariant& b) {
    switch (kind) {
        case Kind::Text:
            return sameText(a, b);
        case Kind::Number:
        case Kind::Money:
            return stored(a) == stored(b);
        case Kind::Date:
            return day(a) == day(b);
    }
    return false;
}

QString shown(Kind kind, const QVariant& value) {
    switch (kind) {
        case Kind::Text:
            return text(value);
        case Kind::Money: {
            const std::optional<qint64> fen = money::fen(value.toDouble());
            if (value.isNull() || !fen) return {};
            return money::figures(*fen, 2, true);
        }
        case Kind::Number: {
            const std::optional<qint64> units = stored(value);
            if (!units) return {};
            // Up to the four decimals kept, without trailing zeros.
            QString s = money::figures(*units, money::kStoredDecimals, false);
            while (s.endsWith(QLatin1Char('0'))) s.chop(1);
            if (s.endsWith(QLatin1Char('.'))) s.chop(1);
            return s;
        }
        case Kind::Date: {
            const QDate d = day(value);
            return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")) : QString();
        }
    }
    return {};
}

const QString& ShownValue::text() const {
    if (!written_) {
        text_ = shown(kind_, value_);
        written_ = true;
    }
    return text_;
}

namespace {

// The columns' names and labels as strings, made once, each with its place among the keys.
struct Named {
    QString name, label;
    Column::Kind kind;
    int place;
};
QVector<Named> namedColumns(const QVector<Column>& columns, const QStringList& keys) {
    QVector<Named> out;
    for (const Column& c : columns) {
        const int place = int(keys.indexOf(QLatin1String(c.name)));
        out.push_back({keys.at(place), QString::fromUtf8(c.label), c.kind, place});
    }
    return out;
}
const QVector<Named>& headerNamed() {
    static const QVector<Named> columns = namedColumns(headerColumns(), headerKeys());
    return columns;
}
const QVector<Named>& lineNamed() {
    static const QVector<Named> columns = namedColumns(lineColumns(), lineKeys());
    return columns;
}

// A version's map by place among its keys: taken in order when it was keyed with the very
// key strings (as the reader keys it), looked up by name otherwise.
class Row {
  public:
    Row() = default;
    Row(const QVariantMap& map, const QStringList& keys) : map_(&map) {
        if (map.size() != keys.size() || keys.size() > kMax) return;
        int i = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
            if (it.key().constData() != keys.at(i).constData()) return;
            at_[i] = &it.value();
        }
        aligned_ = true;
    }
    const QVariant& value(const Named& c) const {
        if (aligned_) return *at_[c.place];
        static const QVariant none;
        const auto it = map_->constFind(c.name);
        return it == map_->cend() ? none : *it;
    }

  private:
    static constexpr int kMax = 16;
    const QVariantMap* map_ = nullptr;
    const QVariant* at_[kMax] = {};
    bool aligned_ = false;
};

const Named& lineColumn(const char* name) {
    for (const Named& c : lineNamed())
        if (c.name == QLatin1String(name)) return c;
    Q_UNREACHABLE();
}

// A line's key: its id (the archive keeps it), or its number for a line without one.
struct LineKey {
    enum class By { Id, IdText, Sequence } by = By::Sequence;
    qint64 number = 0;
    QString text;
    bool operator==(const LineKey& o) const {
        return by == o.by && number == o.number && text == o.text;
    }
};
size_t qHash(const LineKey& k, size_t seed = 0) {
    return qHashMulti(seed, int(k.by), k.number, k.text);
}
LineKey lineKey(const Row& line) {
    static const Named id{QStringLiteral("id"),
                          {},
                          Column::Kind::Number,
                          int(lineKeys().indexOf(QStringLiteral("id")))};
    const QVariant& v = line.value(id);
    if (!v.isNull() && v.isValid()) {
        bool whole = false;
        const qlonglong n = v.toLongLong(&whole);
        if (whole) return {LineKey::By::Id, n, {}};
        if (!v.toString().isEmpty()) return {LineKey::By::IdText, 0, v.toString()};
    }
    return {LineKey::By::Sequence, 0, text(line.value(lineColumn("sequence")))};
}

QVector<FieldChange> differences(const QVector<Named>& columns, const Row& before,
                                 const Row& after) {
    QVector<FieldChange> out;
    for (const Named& c : columns) {
        const QVariant &a = before.value(c), &b = after.value(c);
        if (sameValue(c.kind, a, b)) continue;
        // Written only when someone reads the change.
        out.push_back({c.name, c.label, ShownValue(c.kind, a), ShownValue(c.kind, b)});
    }
    return out;
}

// What a line holds, for an added or removed one: every column with a value.
QVector<FieldChange> contents(const Row& line, bool asBefore) {
    QVector<FieldChange> out;
    for (const Named& c : lineNamed()) {
        if (c.name == QLatin1String("sequence") || c.name == QLatin1String("goodno")) continue;
        const QString v = shown(c.kind, line.value(c));
        if (v.isEmpty()) continue;
        out.push_back({c.name, c.label, asBefore ? v : QString(), asBefore ? QString() : v});
    }
    return out;
}

int sequenceOf(const Row& line) {
    return line.value(lineColumn("sequence")).toInt();
}

QString goodnoOf(const Row& line) {
    return text(line.value(lineColumn("goodno")));
}

}  // namespace

Difference compare(const Version& before, const Version& after) {
    Difference d;
    d.header = differences(headerNamed(), Row(before.header, headerKeys()),
                           Row(after.header, headerKeys()));
    QVector<Row> oldRows;
    QVector<LineKey> oldKeys;
    oldRows.reserve(before.lines.size());
    oldKeys.reserve(before.lines.size());
    QHash<LineKey, qsizetype> old;
    old.reserve(before.lines.size());
    for (const QVariantMap& line : before.lines) {
        oldRows.push_back(Row(line, lineKeys()));
        oldKeys.push_back(lineKey(oldRows.back()));
        old.insert(oldKeys.back(), oldRows.size() - 1);
    }
    QSet<LineKey> matched;
    matched.reserve(before.lines.size());
    for (const QVariantMap& map : after.lines) {
        const Row line(map, lineKeys());
        const LineKey key = lineKey(line);
        const auto it = old.constFind(key);
        QVector<FieldChange> fields;
        LineChange::Kind kind = LineChange::Kind::Changed;
        if (it == old.constEnd()) {
            kind = LineChange::Kind::Added;
            fields = contents(line, false);
            ++d.added;
        } else {
            matched.insert(key);
            fields = differences(lineNamed(), oldRows[*it], line);
            if (fields.isEmpty()) continue;
            ++d.changed;
        }
        d.lines.push_back({kind, sequenceOf(line), goodnoOf(line), std::move(fields)});
    }
    for (qsizetype i = 0; i < oldRows.size(); ++i) {
        if (matched.contains(oldKeys[i])) continue;
        const Row& line = oldRows[i];
        d.lines.push_back(
            {LineChange::Kind::Removed, sequenceOf(line), goodnoOf(line), contents(line, true)});
        ++d.removed;
    }
    return d;
}

namespace {

QString fieldText(const FieldChange& f, LineChange::Kind kind) {
    switch (kind) {
        case LineChange::Kind::Added:
            return QStringLiteral("%1 %2").arg(f.label, f.after.text());
        case LineChange::Kind::Removed:
            return QStringLiteral("%1 %2").arg(f.label, f.before.text());
        case LineChange::Kind::Changed:
            break;
    }
    return QStringLiteral("%1 %2 → %3")
        .arg(f.label, f.before.isEmpty() ? QStringLiteral("(空)") : f.before.text(),
             f.after.isEmpty() ? QStringLiteral("(空)") : f.after.text());
}

QString lineText(const LineChange& l) {
    const char* verb = l.kind == LineChange::Kind::Added     ? "新增"
                       : l.kind == LineChange::Kind::Removed ? "删除"
                                                             : "更改";
    QStringList parts;
    for (const FieldChange& f : l.fields) parts << fieldText(f, l.kind);
    return QStringLiteral("  %1 第%2行 货号 %3%4")
        .arg(QString::fromUtf8(verb))
        .arg(l.sequence)
        .arg(l.goodno,
             parts.isEmpty() ? QString() : QStringLiteral("：") + parts.join(QStringLiteral("；")));
}

}  // namespace

QStringList summary(const Version& current, const std::optional<Version>& archived,
                    const ArchiveInfo& info) {
    const auto& h = current.header;
    static const Column total{"total_amount", "总金额", Kind::Money};
    QStringList out;
    if (!archived) {
        out << QStringLiteral("首次签字，没有已签字的版本可比较。")
            << QStringLiteral("工厂：%1").arg(text(h.value(QStringLiteral("supplier"))))
            << QStringLiteral("外销合同号：%1").arg(text(h.value(QStringLiteral("numc"))))
            << QStringLiteral("总金额：%1")
                   .arg(shown(total.kind, h.value(QLatin1String(total.name))))
            << QStringLiteral("明细：共 %1 行").arg(current.lines.size());
        return out;
    }
    const Difference d = compare(*archived, current);
    out << QStringLiteral("与第%1次存档（%2，%3）相比：")
               .arg(info.archiveNo)
               .arg(info.archived.isValid()
                        ? info.archived.toString(QStringLiteral("yyyy.MM.dd HH:mm"))
                        : QString(),
                    info.archivedBy.trimmed());
    out << QStringLiteral("总金额：%1 → %2")
               .arg(shown(total.kind, archived->header.value(QLatin1String(total.name))),
                    shown(total.kind, h.value(QLatin1String(total.name))));
    if (d.empty()) {
        out << QStringLiteral("内容没有变化。");
        return out;
    }
    out << QStringLiteral("表头更改 %1 项；明细新增 %2 行，删除 %3 行，更改 %4 行。")
               .arg(d.header.size())
               .arg(d.added)
               .arg(d.removed)
               .arg(d.changed);
    if (!d.header.isEmpty()) {
        out << QStringLiteral("表头：");
        for (const FieldChange& f : d.header)
            out << QStringLiteral("  ") + fieldText(f, LineChange::Kind::Changed);
    }
    if (!d.lines.isEmpty()) {
        out << QStringLiteral("明细：");
        for (const LineChange& l : d.lines) out << lineText(l);
    }
    return out;
}

}  // namespace corvane::contract_diff
