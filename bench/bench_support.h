#pragma once
#include <QString>
#include <QTemporaryDir>

#include "apps/db/seed.h"

namespace corvane::bench {

// A fresh demo company for a benchmark: SQLite files in dir, or, on the PostgreSQL test server
// (CORVANE_TEST_PG, CORVANE_TEST_PG_USER), databases named with a prefix of this process.
seed::Target createDemo(const QTemporaryDir& dir, bool postgres);
// Drops a PostgreSQL demo again; nothing to do for SQLite files.
void dropDemo(const seed::Target& target, bool postgres);
// The run's host record: S101 on the whole company of target, writable.
void signOnWholeCompany(const seed::Target& target);

}  // namespace corvane::bench
