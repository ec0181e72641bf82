/*
 * Computes a content fingerprint of a contract stored in SQLite, written the way PostgreSQL's
 * contract_fingerprint_text() writes it. readRows selects the columns listed in kHeader or kLine
 * for one contract number, and columnText turns each value into canonical text. fingerprintText
 * then builds one "H|" header line followed by the "L|" lines sorted, and fingerprint hashes that
 * text with SHA-256. fingerprintFunction exposes fingerprint to SQL, and addFunctions registers it
 * under two names and arities. The archive form reads the backup tables instead of the live ones.
 */
#include "sql/sqlite/fingerprint.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/db/backend.h"
#include "platform/db/errors.h"

namespace corvane::sqlite_procs {
namespace {

// How a column is written into the canonical text.
enum class Kind { Text, Number, Int, Time };
// The name is placed verbatim into the select list. The array order fixes both the select order
// and the order of the fields in the canonical text.
struct Column {
    const char* name;
    Kind kind;
};

// The header's business columns and a line's columns, in the order PostgreSQL's
// contract_fingerprint_text() writes them.
const Column kHeader[] = {
    {"orderno", Kind::Text},
    {"numc", Kind::Text},
    {"trade_method", Kind::Text},
    {"depart", Kind::Text},
    {"saler", Kind::Text},
    {"inputer", Kind::Text},
    {"inputdate", Kind::Time},
    {"sign_site", Kind::Text},
    {"signdate", Kind::Time},
    {"supplier", Kind::Text},
    {"telephone", Kind::Text},
    {"fax", Kind::Text},
    {"total_quantity", Kind::Number},
    {"total_amount", Kind::Number},
    {"comments", Kind::Text},
    {"IsDrawback", Kind::Text},
    {"total_drawback_Amount", Kind::Number},
    {"general_terms", Kind::Text},
};
// The third entry, sequence, is read back by index 2 in fingerprintText to sort the lines, so
// reordering this array must move that index as well.
const Column kLine[] = {
    {"goodno", Kind::Text},           {"IsPrint_Goodno", Kind::Text},
    {"sequence", Kind::Int},          {"chinese_description", Kind::Text},
    {"quantity", Kind::Number},       {"unit", Kind::Text},
    {"price", Kind::Number},          {"amount", Kind::Number},
    {"hscode", Kind::Text},           {"drawback_rate", Kind::Number},
    {"comments", Kind::Text},         {"CommentsNoPrint", Kind::Text},
    {"IsPrint_quantity", Kind::Text},
};

// This is the marker for SQL NULL: a backslash followed by N. text() doubles every stored
// backslash, so no text value can produce this marker.
const QString kNull = QStringLiteral("\\N");

QString text(const QString& v) {
    qsizetype n = v.size();
    while (n > 0 && v.at(n - 1) == u' ') --n;
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = v.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'|')
            out += QStringLiteral("\\|");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// NULL is tested by storage type before anything else, so it never reaches the numeric getters,
// which would read it as 0. A Time value is rewritten by db::wallTimeText only when db::wallTime
// parses it as valid; otherwise it is kept as escaped text.
QString columnText(sqlite3_stmt* st, int i, Kind kind) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return kNull;
    switch (kind) {
        case Kind::Number:
            return fourDecimals(sqlite3_column_double(st, i));
        case Kind::Int:
            return QString::number(sqlite3_column_int64(st, i));
        case Kind::Time: {
            const QString stored =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                  sqlite3_column_bytes(st, i));
            const QDateTime wall = db::wallTime(stored);
            return wall.isValid() ? db::wallTimeText(wall) : text(stored);
        }
        case Kind::Text:
            break;
    }
    return text(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                  sqlite3_column_bytes(st, i)));
}

// The names come only from the fixed column arrays and are joined with commas for the select list.
template <std::size_t N>
QString columnList(const Column (&columns)[N]) {
    QStringList names;
    for (const Column& c : columns) names << QLatin1String(c.name);
    return names.join(QLatin1Char(','));
}

// The rows of a select on one contract number (and one archive number of an archive table),
// each as its canonical fields.
template <std::size_t N>
QList<QStringList> readRows(sqlite3* h, const char* table, const Column (&columns)[N],
                            const QString& orderno, std::optional<int> archiveNo) {
    // rtrim on both sides matches a stored number padded with blanks to the caller's number. The
    // ?2 condition is added, and later bound, only when an archive number is given.
    const QByteArray sql = QStringLiteral("select %1 from %2 where rtrim(orderno)=rtrim(?1)%3")
                               .arg(columnList(columns), QLatin1String(table),
                                    archiveNo ? QStringLiteral(" and archive_no=?2") : QString())
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        throw db::DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    const QByteArray key = orderno.toUtf8();
    // SQLITE_STATIC holds up because key outlives every step and the finalize below.
    sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    if (archiveNo) sqlite3_bind_int(st, 2, *archiveNo);
    QList<QStringList> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList fields;
        // Index i matches columns[i] because the select list was built from the same array in the
        // same order.
        for (std::size_t i = 0; i < N; ++i) fields << columnText(st, int(i), columns[i].kind);
        rows << fields;
    }
    // The statement is finalized before rc is checked, so it is released on both the done path and
    // the error path. Any rc other than SQLITE_DONE after the loop is an error.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw db::DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    return rows;
}

// contract_fingerprint(orderno), and archive_fingerprint(orderno, archive_no) of an archived
// copy.
void fingerprintFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // A NULL number, or a NULL archive number in the two-argument form, gives SQL NULL rather than
    // an error. argc is 1 or 2, following the registrations in addFunctions.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::optional<int> archiveNo;
    if (argc > 1) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        archiveNo = sqlite3_value_int(argv[1]);
    }
    const QString orderno = QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    // Only DbError is turned into an SQL error. An empty result (no such contract) gives NULL.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because hex is destroyed on return.
    try {
        const QByteArray hex =
            fingerprint(sqlite3_context_db_handle(ctx), orderno, archiveNo).toLatin1();
        if (hex.isEmpty()) return sqlite3_result_null(ctx);
        sqlite3_result_text(ctx, hex.constData(), int(hex.size()), SQLITE_TRANSIENT);
    } catch (const db::DbError& e) {
        const QByteArray why = e.message().toUtf8();
        sqlite3_result_error(ctx, why.constData(), int(why.size()));
    }
}

}  // namespace

// NaN and the infinities get PostgreSQL's spellings. Worked example for 2.5: the mantissa digits
// are 250000000000000 and the exponent is 0, so keep is 5, scaled is 25000, and digit 5 is 0, so
// there is no rounding; the output is 2.5000.
QString fourDecimals(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // d.dddddddddddddde±x: the 15 significant digits PostgreSQL keeps of a double.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    // Starting at p += 2 skips the first digit and the point, so digits ends up holding the 15
    // mantissa digits. The exponent is the power of ten after 'e'.
    std::string digits(1, *p);
    for (p += 2; *p != 'e'; ++p) digits += *p;
    const int exponent = std::atoi(p + 1);
    // The value times 10^4, as the leading digits; the digit after them decides the rounding.
    const int keep = exponent + 1 + 4;
    std::string scaled;
    bool up = false;
    // When keep is below 0, the value is under half of 0.0001 and becomes zero. When keep is
    // exactly 0, the value rounds up only from 0.00005: exponent -5, keep 0, first digit 5, giving
    // 0.0001. When every digit is kept, zeros are appended and no rounding happens.
    if (keep <= 0) {
        up = keep == 0 && digits[0] >= '5';
    } else if (keep >= int(digits.size())) {
        scaled = digits + std::string(keep - digits.size(), '0');
    } else {
        scaled = digits.substr(0, keep);
        up = digits[keep] >= '5';
    }
    if (scaled.empty()) scaled = "0";
    // Rounding is done on the magnitude, so halves go away from zero for negatives too. A carry
    // through all nines prepends a 1: for 9.99995, 99999 rounds up to 100000, giving 10.0000.
    if (up) {
        int i = int(scaled.size()) - 1;
        for (; i >= 0 && scaled[i] == '9'; --i) scaled[i] = '0';
        if (i < 0)
            scaled.insert(scaled.begin(), '1');
        else
            ++scaled[i];
    }
    while (scaled.size() < 5) scaled.insert(scaled.begin(), '0');
    while (scaled.size() > 5 && scaled[0] == '0') scaled.erase(0, 1);
    std::string out = scaled.substr(0, scaled.size() - 4) + '.' + scaled.substr(scaled.size() - 4);
    // The minus sign is added only when the rounded digits are not all zero, so -0.00004 prints as
    // 0.0000.
    const bool zero = std::all_of(scaled.begin(), scaled.end(), [](char c) { return c == '0'; });
    if (negative && !zero) out.insert(out.begin(), '-');
    return QString::fromLatin1(out.c_str());
}

// An empty header result returns a null QString, which fingerprint tests with isNull. Only the
// first header row is used. Each line is kept as UTF-8 bytes so that ties in sequence compare
// bytes, not characters.
QString fingerprintText(sqlite3* h, const QString& orderno, std::optional<int> archiveNo) {
    const QList<QStringList> header =
        readRows(h, archiveNo ? "backup_ordera" : "ordera", kHeader, orderno, archiveNo);
    if (header.isEmpty()) return {};
    struct Line {
        qint64 sequence;
        QByteArray text;
    };
    QList<Line> lines;
    for (const QStringList& fields :
         readRows(h, archiveNo ? "backup_orderb" : "orderb", kLine, orderno, archiveNo))
        lines.append({fields.at(2).toLongLong(),
                      (QStringLiteral("L|") + fields.join(QLatin1Char('|'))).toUtf8()});
    // By sequence, then by the line's own text in byte order, as the server's "C" collation
    // sorts it.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.text < b.text;
    });
    // The header comes first, then each sorted line after a newline, with no trailing newline.
    QString out = QStringLiteral("H|") + header.first().join(QLatin1Char('|'));
    for (const Line& l : lines) out += QLatin1Char('\n') + QString::fromUtf8(l.text);
    return out;
}

QString fingerprint(sqlite3* h, const QString& orderno, std::optional<int> archiveNo) {
    const QString canonical = fingerprintText(h, orderno, archiveNo);
    // A null string comes only from a missing header. Otherwise the text is never empty, because
    // it starts with "H|".
    if (canonical.isNull()) return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Both names share one callback, which tells them apart by argc. SQLITE_UTF8 matches the fromUtf8
// decoding that fingerprintFunction applies to its arguments.
void addFunctions(sqlite3* h) {
    sqlite3_create_function_v2(h, "contract_fingerprint", 1, SQLITE_UTF8, nullptr,
                               &fingerprintFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "archive_fingerprint", 2, SQLITE_UTF8, nullptr,
                               &fingerprintFunction, nullptr, nullptr, nullptr);
}

}  // namespace corvane::sqlite_procs
