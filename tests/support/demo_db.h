#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "apps/db/seed.h"

namespace corvane::test {

// A fresh demo company in a temporary folder of its own. The demo is made once per test
// process into a template folder; each DemoDb copies the files.
class DemoDb {
  public:
    DemoDb();
    ~DemoDb();
    DemoDb(const DemoDb&) = delete;
    DemoDb& operator=(const DemoDb&) = delete;

    QString folder() const { return dir_.path(); }
    QString server() const { return QStringLiteral("sqlite:") + folder(); }
    seed::Target target() const;
    // A plain connection on one database file (unique name), for assertions; it is closed
    // and removed when the DemoDb goes.
    QSqlDatabase open(const QString& dbName) const;

  private:
    QTemporaryDir dir_;
    mutable QStringList connections_;
};

}  // namespace corvane::test
