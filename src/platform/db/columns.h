#pragma once
#include <QList>
#include <QString>

namespace corvane::db {

enum class ColumnKind { Text, VarText, Int, Serial, Real, Money, DateTime, Memo, Picture, Other };

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Other;
    int width = 0;          // bytes, for Text and VarText
    bool required = false;  // NOT NULL on the server
    bool isText() const { return kind == ColumnKind::Text || kind == ColumnKind::VarText; }
    bool isFixed() const { return kind == ColumnKind::Text; }
    bool isNumber() const {
        return kind == ColumnKind::Int || kind == ColumnKind::Serial || kind == ColumnKind::Real ||
               kind == ColumnKind::Money;
    }
};

// Column kind from a declared server type such as "char(16)", "money" or "int identity".
ColumnInfo columnFromDeclaredType(const QString& name, const QString& declared);

}  // namespace corvane::db
