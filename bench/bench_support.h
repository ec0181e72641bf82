#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include "apps/db/seed.h"
#include "platform/db/dataset.h"
#include "platform/prompt/dialogs.h"
#include "state/host_record.h"

namespace corvane::bench {

// A fresh demo company for a benchmark: SQLite files in dir, or, on the PostgreSQL test server
// (CORVANE_TEST_PG, CORVANE_TEST_PG_USER), databases named with a prefix of this process and
// tag (a case that compares two companies in one run tags one of them).
seed::Target createDemo(const QTemporaryDir& dir, bool postgres, const QString& tag = {});
// Drops a PostgreSQL demo again; nothing to do for SQLite files.
void dropDemo(const seed::Target& target, bool postgres);
// A plain connection named "bench-fill" on the demo's contract library, for filling it before
// the clock; throws with the engine's text when it cannot open. The caller removes it.
QSqlDatabase openDemoLibrary(const QTemporaryDir& dir, const seed::Target& target, bool postgres);
// Prepares sql on q, binds the values in order and runs it; throws with the engine's text.
void runBound(QSqlQuery& q, const QString& sql, const QVariantList& binds);
// Whether CORVANE_TEST_PG and CORVANE_TEST_PG_USER name a PostgreSQL server to measure on.
bool postgresGiven();
// The record of S101 signed on to the whole company of target, writable (no user name).
state::HostRecord wholeCompanyRecord(const seed::Target& target);
// That record as the run's host record.
void signOnWholeCompany(const seed::Target& target);

// The values of goods line i of a benchmark contract (the same goods in every benchmark).
QVariantMap lineValues(const QString& orderno, int i);
// Sets each named field of the current record.
void fill(db::Dataset& ds, const QVariantMap& values);

// Messages would stop the clock on a modal box: count them instead, answering no.
class SilentDialogs : public prompt::Dialogs {
  public:
    int shown = 0;
    void info(const QString&) override { ++shown; }
    bool confirm(const QString&) override { return ++shown, false; }
    void plain(const QString&) override { ++shown; }
    void errorReport(const QString&) override { ++shown; }
    SaveChoice askSave(const QString&) override { return ++shown, SaveChoice::Stay; }
    int execModal(QObject*) override { return ++shown, 0; }
};

}  // namespace corvane::bench
