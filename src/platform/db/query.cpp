/*
 * Runs the query's own text, or the connection catalog's statement when a catalog name is set,
 * with the :name parameters bound.
 */
#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {

Query::Query(Connection* conn, const QString& name, QObject* parent) : Dataset(conn, name, parent) {
    setReadOnly(true);
}

QString Query::effectiveSql() const {
    return catalogName_.isEmpty() ? sql_ : conn_->statement(catalogName_);
}

void Query::readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) {
    // Prepared once per text on the connection; each opening binds and runs it again.
    columns = conn_->select(effectiveSql(), params_, [&](QVector<QVariant>& values) {
        Row r;
        for (QVariant& v : values)
            if (v.metaType().id() == QMetaType::LongLong) v = int(v.toLongLong());
        r.values = std::move(values);
        // Each row starts with its original values equal to the values read.
        r.original = r.values;
        rows.append(std::move(r));
    });
}

int Query::execSql() {
    return conn_->run(effectiveSql(), params_);
}

}  // namespace corvane::db
