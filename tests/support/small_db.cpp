#include "small_db.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace corvane::test {

bool makeSmallDb(const QString& folder, const QStringList& statements) {
    const QString name = QStringLiteral("small-db-setup");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(QStringLiteral("ctr.db")));
        if (!db.open()) {
            ADD_FAILURE() << db.lastError().text().toStdString();
            ok = false;
        }
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            if (!ok) break;
            if (!q.exec(sql)) {
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList smallDbParams(const QString& folder, const QString& mode) {
    return {QStringLiteral("DATABASE NAME=ctr"), QStringLiteral("SERVER NAME=sqlite:") + folder,
            QStringLiteral("OPEN MODE=") + mode};
}

}  // namespace corvane::test
