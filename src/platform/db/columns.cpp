/*
 * Turns a declared server type into a ColumnInfo. The type is trimmed and lowercased; a leading
 * "word(n)" gives the base type and width, and otherwise the first space-separated word is the
 * base. Types that no branch names stay Other with width 0, and required is left false.
 */
#include "platform/db/columns.h"

#include <QRegularExpression>

namespace corvane::db {

ColumnInfo columnFromDeclaredType(const QString& name, const QString& declared) {
    ColumnInfo c;
    c.name = name;
    // Case and surrounding blanks are dropped first, so "  CHAR(16) " and "char(16)" both give
    // Text with width 16.
    const QString t = declared.trimmed().toLower();
    static const QRegularExpression sized(QStringLiteral(R"(^(\w+)\s*\(\s*(\d+)\s*\))"));
    const auto m = sized.match(t);
    // With no "(n)" the first word decides: "int identity" gives base "int", and "double
    // precision" gives "double".
    const QString base = m.hasMatch() ? m.captured(1) : t.section(QLatin1Char(' '), 0, 0);
    const int width = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (base == QLatin1String("char") || base == QLatin1String("nchar") ||
        base == QLatin1String("character") || base == QLatin1String("bpchar")) {
        c.kind = ColumnKind::Text;
        // A bare "char" counts as one byte wide, so its width is 1, not 0.
        c.width = width > 0 ? width : 1;
    } else if (base == QLatin1String("varchar") || base == QLatin1String("nvarchar") ||
               base == QLatin1String("character varying")) {
        c.kind = ColumnKind::VarText;
        c.width = width;
    } else if (t.contains(QLatin1String("identity")) || base == QLatin1String("serial")) {
        c.kind = ColumnKind::Serial;
    } else if (base == QLatin1String("int") || base == QLatin1String("integer") ||
               base == QLatin1String("smallint") || base == QLatin1String("bigint") ||
               base == QLatin1String("tinyint")) {
        c.kind = ColumnKind::Int;
    } else if (base == QLatin1String("float") || base == QLatin1String("real") ||
               base == QLatin1String("double")) {
        c.kind = ColumnKind::Real;
    } else if (base == QLatin1String("money") || base == QLatin1String("smallmoney") ||
               base == QLatin1String("numeric") || base == QLatin1String("decimal")) {
        c.kind = ColumnKind::Money;
    } else if (base.startsWith(QLatin1String("datetime")) || base == QLatin1String("date") ||
               base.startsWith(QLatin1String("timestamp"))) {
        c.kind = ColumnKind::DateTime;
    } else if (base == QLatin1String("text") || base == QLatin1String("ntext")) {
        c.kind = ColumnKind::Memo;
    } else if (base == QLatin1String("image") || base == QLatin1String("blob") ||
               base == QLatin1String("bytea") || base == QLatin1String("varbinary")) {
        c.kind = ColumnKind::Picture;
    }
    return c;
}

}  // namespace corvane::db
