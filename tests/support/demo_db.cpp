#include "demo_db.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace corvane::test {
namespace {

// The demo made once for the whole test process.
const QString& templateFolder() {
    static QTemporaryDir dir;
    static const QString folder = [] {
        if (!dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
        seed::Target t;
        t.server = QStringLiteral("sqlite:") + dir.path();
        seed::createDemo(t);
        return dir.path();
    }();
    return folder;
}

}  // namespace

DemoDb::DemoDb() {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    const QDir from(templateFolder());
    // Every write went through a closed connection, so the WAL was checkpointed into the
    // main file; the .db files alone are the whole demo.
    for (const QString& f : from.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        if (!QFile::copy(from.filePath(f), QDir(dir_.path()).filePath(f)))
            throw std::runtime_error("cannot copy the demo databases");
    }
}

DemoDb::~DemoDb() {
    for (const QString& name : connections_) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

seed::Target DemoDb::target() const {
    seed::Target t;
    t.server = server();
    return t;
}

QSqlDatabase DemoDb::open(const QString& dbName) const {
    const QString name = QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QDir(folder()).filePath(dbName + QStringLiteral(".db")));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
    connections_ << name;
    return db;
}

}  // namespace corvane::test
