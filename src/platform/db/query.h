#pragma once
#include <QVariantMap>

#include "platform/db/dataset.h"

namespace corvane::db {

// A statement with :name parameters; its text may be replaced before opening, for
// statements assembled from fixed fragments. Values always go in as bound parameters.
class Query : public Dataset {
    Q_OBJECT
  public:
    Query(Connection* conn, const QString& name, QObject* parent = nullptr);

    void setSql(const QString& sql) {
        sql_ = sql;
        catalogName_.clear();
    }
    const QString& sql() const { return sql_; }
    // Takes the text of the named statement from the connection's catalog.
    void setCatalogSql(const QString& catalogName) { catalogName_ = catalogName; }
    void setParam(const QString& name, const QVariant& value) { params_[name] = value; }
    QVariant param(const QString& name) const { return params_.value(name); }
    void clearParams() { params_.clear(); }
    // Runs a statement that returns no rows; answers the rows affected.
    int execSql();

  protected:
    void readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) override;
    QString effectiveSql() const;

  private:
    QString sql_;
    QString catalogName_;  // when set, the text comes from the connection's catalog

  protected:
    QVariantMap params_;
};

}  // namespace corvane::db
