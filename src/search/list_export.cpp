// The search list leaving the window: the CSV file, written whole or not at all.
#include "search/list_export.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/db/dataset.h"
#include "platform/db/gbk.h"
#include "platform/db/key_list.h"
#include "platform/money/money.h"

namespace corvane::search {

const QList<ListColumn>& listColumns() {
    using K = ListColumn::Kind;
    static const QList<ListColumn> columns = {
        {QStringLiteral("orderno"), QStringLiteral("要货单号"), K::Text},
        {QStringLiteral("numc"), QStringLiteral("外销合同号"), K::Text},
        {QStringLiteral("trade_method"), QStringLiteral("贸易方式"), K::Text},
        {QStringLiteral("supplier"), QStringLiteral("供方"), K::Text},
        {QStringLiteral("total_amount"), QStringLiteral("总金额"), K::Money},
        {QStringLiteral("total_drawback_amount"), QStringLiteral("总退税额"), K::Money},
        {QStringLiteral("saler"), QStringLiteral("外销员"), K::Text},
        {QStringLiteral("inputer"), QStringLiteral("操作员"), K::Text},
        {QStringLiteral("inputdate"), QStringLiteral("输入日期"), K::Date},
    };
    return columns;
}

namespace {

// A money value as a plain number with two places, rounded as every amount of the module is
// (money::fen): "1234567.50", "-12.35". Written into buf, its length returned; 0 for none.
int moneyText(double d, char (&buf)[40]) {
    const std::optional<qint64> fen = money::fen(d);
    if (!fen) return 0;
    quint64 magnitude = *fen < 0 ? 0 - quint64(*fen) : quint64(*fen);
    // Written backwards from the last place: a list writes two amounts on every row.
    char* const end = buf + sizeof buf;
    char* p = end;
    for (int place = 0; place < 2; ++place) {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    *--p = '.';
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (*fen < 0) *--p = '-';
    const int n = int(end - p);
    std::memmove(buf, p, size_t(n));
    return n;
}
int moneyText(const QVariant& value, char (&buf)[40]) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? moneyText(d, buf) : 0;
}

QDate dateOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate();
        case QMetaType::QDateTime:
            return value.toDateTime().date();
        default:
            break;
    }
    // Stored text ("2026-03-05 10:00:00.000"): the day is its first ten characters.
    const QString s = value.toString();
    if (s.size() >= 10 && s.at(4) == u'-' && s.at(7) == u'-') {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid()) return d;
    }
    return value.toDateTime().date();
}

bool startsFormula(QStringView text) {
    if (text.isEmpty()) return false;
    const char16_t c = text.front().unicode();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

bool needsQuotes(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r') return true;
    }
    return false;
}

// Appends text as UTF-8: ASCII byte by byte, anything else through the encoder.
void appendUtf8(std::string& out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80) {
            const QByteArray rest = text.mid(i).toUtf8();
            out.append(rest.constData(), size_t(rest.size()));
            return;
        }
        out += char(u);
    }
}

// One field as it stands in the file: quoted when it holds a comma, a quote or a line break,
// a formula's start behind a single quote.
void appendField(std::string& out, QStringView text) {
    const bool formula = startsFormula(text);
    if (!needsQuotes(text)) {
        if (formula) out += '\'';
        appendUtf8(out, text);
        return;
    }
    out += '"';
    if (formula) out += '\'';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'"') continue;
        appendUtf8(out, text.mid(from, i + 1 - from));
        out += '"';
        from = i + 1;
    }
    appendUtf8(out, text.mid(from));
    out += '"';
}

// A value appended as its field (csvField(csvValue(...)) without the strings between).
void appendValue(std::string& out, const ListColumn& column, const QVariant& value) {
    if (value.isNull() || !value.isValid()) return;
    switch (column.kind) {
        case ListColumn::Kind::Money: {
            char buf[40];
            out.append(buf, moneyText(value, buf));
            return;
        }
        case ListColumn::Kind::Date: {
            const QDate d = dateOf(value);
            if (!d.isValid()) return;
            char buf[16];
            const int n =
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
            if (d.year() >= 0 && d.year() <= 9999 && n > 0)
                out.append(buf, n);
            else
                out += d.toString(Qt::ISODate).toStdString();
            return;
        }
        case ListColumn::Kind::Text:
            break;
    }
    const QString text = value.toString();
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ') --n;
    appendField(out, QStringView(text).left(n));
}

// The stored UTF-8 of a packed list's value appended as its field, when its text is all that
// is needed (text, a money amount written as a number, a date written as yyyy-mm-dd): the
// value is then never made. False when it needs making first.
bool appendStored(std::string& out, const ListColumn& column, db::ColumnKind stored,
                  QByteArrayView bytes) {
    using db::ColumnKind;
    const bool number = stored == ColumnKind::Int || stored == ColumnKind::Serial ||
                        stored == ColumnKind::Real || stored == ColumnKind::Money;
    switch (column.kind) {
        case ListColumn::Kind::Money: {
            if (stored == ColumnKind::DateTime || bytes.isEmpty()) return false;
            double d = 0;
            const char* end = bytes.data() + bytes.size();
            const auto r = std::from_chars(bytes.data(), end, d);
            if (r.ec != std::errc() || r.ptr != end) return false;
            char buf[40];
            out.append(buf, moneyText(d, buf));
            return true;
        }
        case ListColumn::Kind::Date: {
            if (number || bytes.size() < 10) return false;
            if (bytes.size() > 10 && bytes[10] != ' ' && bytes[10] != 'T') return false;
            if (bytes[4] != '-' || bytes[7] != '-') return false;
            const auto digits = [&](int from, int n) {
                int v = 0;
                for (int i = from; i < from + n; ++i) {
                    if (bytes[i] < '0' || bytes[i] > '9') return -1;
                    v = v * 10 + (bytes[i] - '0');
                }
                return v;
            };
            const int y = digits(0, 4), m = digits(5, 2), day = digits(8, 2);
            if (y < 0 || m < 0 || day < 0 || !QDate::isValid(y, m, day)) return false;
            out.append(bytes.data(), 10);
            return true;
        }
        case ListColumn::Kind::Text:
            break;
    }
    if (number || stored == ColumnKind::DateTime) return false;
    qsizetype n = bytes.size();
    while (n > 0 && bytes[n - 1] == ' ') --n;
    const QByteArrayView text = bytes.first(n);
    const char first = n > 0 ? text[0] : 0;
    const bool formula = first == '=' || first == '+' || first == '-' || first == '@' ||
                         first == '\t' || first == '\r';
    bool quotes = false;
    for (const char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quotes = true;
            break;
        }
    if (!quotes) {
        if (formula) out += '\'';
        out.append(text.data(), size_t(text.size()));
        return true;
    }
    out += '"';
    if (formula) out += '\'';
    // Runs up to each quote appended whole, the quote doubled.
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != '"') continue;
        out.append(text.data() + from, size_t(i + 1 - from));
        out += '"';
        from = i + 1;
    }
    out.append(text.data() + from, size_t(n - from));
    out += '"';
    return true;
}

}  // namespace

QString csvValue(const ListColumn& column, const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    switch (column.kind) {
        case ListColumn::Kind::Money: {
            // Not the locale's form: a spreadsheet anywhere reads a point and no grouping.
            char buf[40];
            return QString::fromLatin1(buf, moneyText(value, buf));
        }
        case ListColumn::Kind::Date: {
            const QDate d = dateOf(value);
            return d.isValid() ? d.toString(Qt::ISODate) : QString();
        }
        case ListColumn::Kind::Text:
            break;
    }
    const QString text = gbk::rtrim(value.toString());
    if (startsFormula(text)) return QLatin1Char('\'') + text;
    return text;
}

QString csvField(const QString& text) {
    if (!needsQuotes(text)) return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvRecord(const QStringList& fields) {
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i) line += QLatin1Char(',');
        line += csvField(fields.at(i));
    }
    return line + QStringLiteral("\r\n");
}

QStringList listedContracts(db::Dataset& list) {
    QStringList numbers;
    if (!list.active()) return numbers;
    const int f = list.fieldIndex(QStringLiteral("orderno"));
    for (int row = 0; f >= 0 && row < list.recordCount(); ++row)
        numbers << gbk::rtrim(list.rowValue(row, f).toString()).trimmed();
    return numbers;
}

QString writeListCsv(db::Dataset& list, const QString& path) {
    // QSaveFile writes to a temporary file in the same folder and renames it at commit: a
    // failed or stopped write leaves nothing under the final name.
    QSaveFile file(path);
    const QString cannot =
        QStringLiteral("文件不能写入：%1").arg(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return cannot + QStringLiteral("（") + file.errorString() + QStringLiteral("）");
    QStringList header;
    QList<int> fields;
    const QList<ListColumn>& columns = listColumns();
    for (const ListColumn& c : columns) {
        header << c.caption;
        fields << (list.active() ? list.fieldIndex(c.field) : -1);
    }
    // The whole file built as UTF-8 in one buffer, each value written straight into it.
    const int rows = list.active() ? list.recordCount() : 0;
    std::string out("\xEF\xBB\xBF");
    out += csvRecord(header).toStdString();
    out.reserve(out.size() + size_t(rows) * 16 * size_t(columns.size()));
    // A packed list's values are written from their stored text, made only where needed.
    auto* packed = dynamic_cast<db::KeyList*>(&list);
    QList<db::ColumnKind> kinds;
    for (const int f : fields)
        kinds << (f >= 0 ? list.columns().at(f).kind : db::ColumnKind::Other);
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < fields.size(); ++i) {
            if (i) out += ',';
            const int f = fields.at(i);
            if (f < 0) continue;
            if (packed && (packed->isNullAt(row, f) ||
                           appendStored(out, columns.at(i), kinds.at(i), packed->utf8(row, f))))
                continue;
            appendValue(out, columns.at(i), list.rowValue(row, f));
        }
        out += "\r\n";
    }
    if (file.write(out.data(), qint64(out.size())) != qint64(out.size()) || !file.commit())
        return cannot + QStringLiteral("（") + file.errorString() + QStringLiteral("）");
    return {};
}

}  // namespace corvane::search
