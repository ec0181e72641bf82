#include "platform/db/catalog.h"

namespace corvane::db {

// The PostgreSQL texts arrive with the PostgreSQL backend.
const Catalog& postgresCatalog() {
    static const Catalog catalog(QStringLiteral("postgres"), {});
    return catalog;
}

}  // namespace corvane::db
