#include "user_demo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>

#include "apps/db/seed.h"
#include "apps/db/store.h"
#include "sql/sqlite/procedures.h"

namespace userdemo {

namespace {

corvane::seed::Target sqliteTarget(const QString& folder) {
    corvane::seed::Target t;
    t.server = QStringLiteral("sqlite:") + folder;
    return t;
}

QStringList missingDatabases(const corvane::seed::Target& t) {
    QStringList missing = corvane::seed::databaseNames(t);
    for (const QString& name : corvane::seed::existingDatabases(t)) missing.removeAll(name);
    return missing;
}

Outcome cannotMake(const QString& folder, const QString& why) {
    return {false, false, QStringLiteral("无法在 %1 建立演示公司：%2").arg(folder, why)};
}

}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/corvane/demo");
}

Outcome prepare(const QString& folder) {
    const corvane::seed::Target target = sqliteTarget(folder);
    const QStringList missing = missingDatabases(target);
    if (missing.isEmpty()) return {true, false, {}};
    if (missing.size() < corvane::seed::databaseNames(target).size())
        return {false, false,
                QStringLiteral("%1 中的演示公司不完整（缺少 %2），未作改动。重建请运行：corvane-db "
                               "demo %1 --force")
                    .arg(folder, missing.join(QStringLiteral("、")))};

    // The demo is made in a folder beside its place and moved in whole: a first start that is
    // cut short leaves no half demo behind, and of two first starts at once one moves its demo
    // in and the other uses that one.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        return cannotMake(folder, QStringLiteral("不能建立文件夹 ") + parent);
    QTemporaryDir work(parent + QStringLiteral("/.demo-XXXXXX"));
    if (!work.isValid()) return cannotMake(folder, work.errorString());
    try {
        corvane::sqlite_procs::install();
        corvane::seed::createDemo(sqliteTarget(work.path()));
    } catch (const std::exception& e) {
        return cannotMake(folder, QString::fromUtf8(e.what()));
    }
    QDir().rmdir(folder);  // an empty folder holds no demo; one with files stays as it is
    if (QDir().rename(work.path(), folder)) {
        work.setAutoRemove(false);
        return {true, true, QStringLiteral("已在 %1 建立演示公司。").arg(folder)};
    }
    if (missingDatabases(target).isEmpty()) return {true, false, {}};  // another start's demo
    return cannotMake(folder, QStringLiteral("不能把演示公司移入该文件夹"));
}

}  // namespace userdemo
