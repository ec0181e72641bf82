#pragma once
#include <QHash>
#include <QString>

namespace corvane::db {

// The statements whose text differs between engines, one name and one text per engine.
// Texts use :name markers for bound values; nothing typed by a user is ever pasted in.
class Catalog {
public:
    Catalog(QString engine, QHash<QString, QString> statements)
        : engine_(std::move(engine)), statements_(std::move(statements)) {}
    const QString& engine() const { return engine_; }
    bool has(const QString& name) const { return statements_.contains(name); }
    // Throws DbError naming the statement when the engine lacks it.
    QString text(const QString& name) const;

private:
    QString engine_;
    QHash<QString, QString> statements_;
};

const Catalog& sqliteCatalog();
const Catalog& postgresCatalog();
const Catalog& mssqlCatalog();

}  // namespace corvane::db
