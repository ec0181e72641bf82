#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

namespace corvane::db {

// Statement texts by name (the names are in statements.h). Texts use :name markers for
// bound values; nothing typed by a user is ever pasted in. An engine's catalog may rest on
// another: a name it lacks is looked up there, so a text that reads the same on several
// engines is written once.
class Catalog {
  public:
    Catalog(QString engine, QHash<QString, QString> statements, const Catalog* base = nullptr)
        : engine_(std::move(engine)), statements_(std::move(statements)), base_(base) {}
    const QString& engine() const { return engine_; }
    bool has(const QString& name) const;
    // Throws DbError naming the statement when the engine lacks it.
    QString text(const QString& name) const;
    // Every name the catalog answers, its own and its base's.
    QStringList names() const;
    // The names this catalog holds itself.
    QStringList ownNames() const { return statements_.keys(); }

  private:
    QString engine_;
    QHash<QString, QString> statements_;
    const Catalog* base_;
};

// The condition that seeks the key list's rows after (or before) the row numbered :anchor in
// the list's order: sortKey, the engine's text of a row's sort key, then number, its text of
// the number as the tie breaks. The catalogs write each engine's key once and seek with it.
QString keySeek(const QString& sortKey, const QString& number, bool after);

// The texts that read the same on SQLite and PostgreSQL.
const Catalog& portableCatalog();
// SQLite's and PostgreSQL's differences, each resting on the portable catalog.
const Catalog& sqliteCatalog();
const Catalog& postgresCatalog();
// SQL Server's own complete texts.
const Catalog& mssqlCatalog();

}  // namespace corvane::db
