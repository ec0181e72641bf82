#include "platform/db/catalog.h"

#include "platform/db/errors.h"

namespace corvane::db {

QString Catalog::text(const QString& name) const {
    const auto it = statements_.constFind(name);
    if (it == statements_.constEnd())
        throw DbError(QStringLiteral("语句 %1 在 %2 上没有定义").arg(name, engine_));
    return *it;
}

}  // namespace corvane::db
