#include "platform/db/query.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {

Query::Query(Connection* conn, const QString& name, QObject* parent) : Dataset(conn, name, parent) {
    setReadOnly(true);
}

QString Query::effectiveSql() const {
    return catalogName_.isEmpty() ? sql_ : conn_->statement(catalogName_);
}

static ColumnKind kindOf(const QMetaType& t) {
    switch (t.id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            return ColumnKind::Int;
        case QMetaType::Double:
        case QMetaType::Float:
            return ColumnKind::Real;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            return ColumnKind::DateTime;
        case QMetaType::QByteArray:
            return ColumnKind::Picture;
        case QMetaType::QString:
            return ColumnKind::VarText;
        default:
            return ColumnKind::Other;
    }
}

void Query::readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) {
    QSqlQuery q = conn_->exec(effectiveSql(), params_);
    const QSqlRecord rec = q.record();
    columns.clear();
    for (int i = 0; i < rec.count(); ++i) {
        ColumnInfo c;
        c.name = rec.fieldName(i);
        c.kind = kindOf(rec.field(i).metaType());
        columns.append(c);
    }
    const int n = columns.size();
    while (q.next()) {
        Row r;
        r.values.resize(n);
        for (int i = 0; i < n; ++i) {
            QVariant v = q.value(i);
            if (v.isNull())
                v = QVariant();
            else if (v.metaType().id() == QMetaType::LongLong)
                v = int(v.toLongLong());
            r.values[i] = v;
        }
        r.original = r.values;
        rows.append(std::move(r));
    }
}

int Query::execSql() {
    QSqlQuery q = conn_->exec(effectiveSql(), params_);
    return q.numRowsAffected();
}

}  // namespace corvane::db
