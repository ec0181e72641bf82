#include "data/contract_diff.h"

#include <QHash>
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

QString text(const QVariant& v) {
    return v.isNull() ? QString() : gbk::rtrim(v.toString());
}

// A number as a whole count of ten-thousandths; nothing for a null or what is no number.
std::optional<qint64> stored(const QVariant& v) {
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
            return text(a) == text(b);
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

namespace {

// A line's key: its id (the archive keeps it), or its number for a line without one.
QString lineKey(const QVariantMap& line) {
    const QVariant id = line.value(QStringLiteral("id"));
    if (!id.isNull() && id.isValid()) {
        bool whole = false;
        const qlonglong n = id.toLongLong(&whole);
        if (whole) return QStringLiteral("id:") + QString::number(n);
        if (!id.toString().isEmpty()) return QStringLiteral("id:") + id.toString();
    }
    return QStringLiteral("seq:") + text(line.value(QStringLiteral("sequence")));
}

// The columns' names and labels as strings, made once: a comparison of many lines looks each
// of them up in every line.
struct Named {
    QString name, label;
    Column::Kind kind;
};
QVector<Named> namedColumns(const QVector<Column>& columns) {
    QVector<Named> out;
    for (const Column& c : columns)
        out.push_back({QLatin1String(c.name), QString::fromUtf8(c.label), c.kind});
    return out;
}
const QVector<Named>& headerNamed() {
    static const QVector<Named> columns = namedColumns(headerColumns());
    return columns;
}
const QVector<Named>& lineNamed() {
    static const QVector<Named> columns = namedColumns(lineColumns());
    return columns;
}

QVector<FieldChange> differences(const QVector<Named>& columns, const QVariantMap& before,
                                 const QVariantMap& after) {
    QVector<FieldChange> out;
    for (const Named& c : columns) {
        const QVariant a = before.value(c.name), b = after.value(c.name);
        if (sameValue(c.kind, a, b)) continue;
        out.push_back({c.name, c.label, shown(c.kind, a), shown(c.kind, b)});
    }
    return out;
}

// What a line holds, for an added or removed one: every column with a value.
QVector<FieldChange> contents(const QVariantMap& line, bool asBefore) {
    QVector<FieldChange> out;
    for (const Named& c : lineNamed()) {
        if (c.name == QLatin1String("sequence") || c.name == QLatin1String("goodno")) continue;
        const QString v = shown(c.kind, line.value(c.name));
        if (v.isEmpty()) continue;
        out.push_back({c.name, c.label, asBefore ? v : QString(), asBefore ? QString() : v});
    }
    return out;
}

int sequenceOf(const QVariantMap& line) {
    return line.value(QStringLiteral("sequence")).toInt();
}

}  // namespace

Difference compare(const Version& before, const Version& after) {
    Difference d;
    d.header = differences(headerNamed(), before.header, after.header);
    QHash<QString, const QVariantMap*> old;
    old.reserve(before.lines.size());
    for (const QVariantMap& line : before.lines) old.insert(lineKey(line), &line);
    QHash<QString, bool> matched;
    matched.reserve(before.lines.size());
    for (const QVariantMap& line : after.lines) {
        const QString key = lineKey(line);
        const auto it = old.constFind(key);
        LineChange change;
        change.sequence = sequenceOf(line);
        change.goodno = text(line.value(QStringLiteral("goodno")));
        if (it == old.constEnd()) {
            change.kind = LineChange::Kind::Added;
            change.fields = contents(line, false);
            ++d.added;
        } else {
            matched.insert(key, true);
            change.fields = differences(lineNamed(), **it, line);
            if (change.fields.isEmpty()) continue;
            change.kind = LineChange::Kind::Changed;
            ++d.changed;
        }
        d.lines.push_back(change);
    }
    for (const QVariantMap& line : before.lines) {
        if (matched.contains(lineKey(line))) continue;
        LineChange change;
        change.kind = LineChange::Kind::Removed;
        change.sequence = sequenceOf(line);
        change.goodno = text(line.value(QStringLiteral("goodno")));
        change.fields = contents(line, true);
        d.lines.push_back(change);
        ++d.removed;
    }
    return d;
}

namespace {

QString fieldText(const FieldChange& f, LineChange::Kind kind) {
    switch (kind) {
        case LineChange::Kind::Added:
            return QStringLiteral("%1 %2").arg(f.label, f.after);
        case LineChange::Kind::Removed:
            return QStringLiteral("%1 %2").arg(f.label, f.before);
        case LineChange::Kind::Changed:
            break;
    }
    return QStringLiteral("%1 %2 → %3")
        .arg(f.label, f.before.isEmpty() ? QStringLiteral("(空)") : f.before,
             f.after.isEmpty() ? QStringLiteral("(空)") : f.after);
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
