/*
 * Answers statement texts by name from the catalog's own table, falling back down its chain of
 * base catalogs, and builds the seek condition the key-list statements share.
 */
#include "platform/db/catalog.h"

#include <QSet>

#include "platform/db/errors.h"

namespace corvane::db {

bool Catalog::has(const QString& name) const {
    return statements_.contains(name) || (base_ && base_->has(name));
}

QString Catalog::text(const QString& name) const {
    const auto it = statements_.constFind(name);
    if (it != statements_.constEnd()) return *it;
    if (base_ && base_->has(name)) return base_->text(name);
    throw DbError(QStringLiteral("语句 %1 在 %2 上没有定义").arg(name, engine_));
}

QStringList Catalog::names() const {
    // A set merges this catalog's names with its base's, so a name both hold is listed once;
    // sorting then fixes the order.
    QSet<QString> all(statements_.keyBegin(), statements_.keyEnd());
    if (base_)
        for (const QString& n : base_->names()) all.insert(n);
    QStringList out(all.begin(), all.end());
    out.sort();
    return out;
}

QString keySeek(const QString& sortKey, const QString& number, bool after) {
    const QString anchor = QStringLiteral("(select ") + sortKey +
                           QStringLiteral(" from ordera where orderno=:anchor)");
    // With after set, this keeps rows whose key is below the anchor's, or equal to it with a
    // larger number; an anchor that names no row matches nothing.
    return QStringLiteral(" and (") + sortKey +
           (after ? QStringLiteral(") <= ") : QStringLiteral(") >= ")) + anchor +
           QStringLiteral(" and ((") + sortKey +
           (after ? QStringLiteral(") < ") : QStringLiteral(") > ")) + anchor +
           QStringLiteral(" or ") + number +
           (after ? QStringLiteral(" > :anchor)") : QStringLiteral(" < :anchor)"));
}

}  // namespace corvane::db
