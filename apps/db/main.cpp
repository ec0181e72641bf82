// corvane-db: creates, fills and exercises the module's databases.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "seed.h"
#include "store.h"

using namespace corvane;

namespace {

const char* kUsage =
    "Usage: corvane-db COMMAND FOLDER [ARGS] [--force]\n"
    "\n"
    "FOLDER is a folder for the SQLite files (\"sqlite:FOLDER\" works too).\n"
    "\n"
    "Commands:\n"
    "  demo FOLDER [--force]  create the databases and fill the demo company;\n"
    "                         an existing demo is only replaced with --force\n"
    "  schema FOLDER          create the empty tables (existing tables are kept)\n"
    "  bulk FOLDER N          add N purchase contracts with three lines each\n"
    "  draw FOLDER COUNT      draw COUNT contract numbers for salesman S101 and print\n"
    "                         one per line\n"
    "  --help                 show this text\n";

seed::Target targetFor(const QString& folder) {
    seed::Target t;
    if (folder.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ||
        folder.contains(QLatin1String("://")))
        t.server = folder;
    else
        t.server = QStringLiteral("sqlite:") + folder;
    return t;
}

bool demoExists(const seed::Target& t) {
    for (const QString& name : {t.dbOrder, t.dbOrderHistory, t.dbPubdict, t.dbMiskernel})
        if (QFileInfo::exists(seed::sqliteFile(t, name))) return true;
    return false;
}

int draw(const seed::Target& t, int count) {
    db::Connection conn(QStringLiteral("dbOrd"));
    conn.params() << QStringLiteral("DATABASE NAME=") + t.dbOrder
                  << QStringLiteral("SERVER NAME=") + t.server
                  << QStringLiteral("OPEN MODE=READ/WRITE");
    conn.open();
    QTextStream out(stdout);
    db::StoredProc proc(&conn, QStringLiteral("get_next_orderno_n"));
    for (int i = 0; i < count; ++i) {
        proc.clearParams();
        proc.setParam(QStringLiteral("@user_code"), QStringLiteral("S101"));
        proc.setParam(QStringLiteral("@head"), QStringLiteral("P"));
        proc.execProc();
        out << proc.output(QStringLiteral("@out_orderno")).toString().trimmed() << Qt::endl;
    }
    conn.close();
    return 0;
}

int fail(const QString& message) {
    QTextStream(stderr) << message << Qt::endl;
    return 1;
}

int run(const QStringList& args) {
    QStringList rest;
    bool force = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--force"))
            force = true;
        else
            rest << a;
    }
    if (rest.isEmpty() || rest.contains(QLatin1String("--help")) ||
        rest.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << kUsage;
        return rest.isEmpty() ? 2 : 0;
    }
    const QString command = rest.value(0);
    if (rest.size() < 2) return fail(QStringLiteral("Missing FOLDER. Try corvane-db --help."));
    const seed::Target t = targetFor(rest.value(1));
    auto number = [&](const QString& what) {
        bool ok = false;
        const int n = rest.value(2).toInt(&ok);
        if (!ok || n < 0)
            throw db::DbError(
                QStringLiteral("%1 must be a whole number, not \"%2\"").arg(what, rest.value(2)));
        return n;
    };

    if (command == QLatin1String("demo")) {
        if (demoExists(t) && !force)
            return fail(QStringLiteral("%1 already holds databases; add --force to replace the "
                                       "demo there.")
                            .arg(seed::sqliteFolder(t)));
        seed::createDemo(t);
        QTextStream(stdout) << "Demo company created in " << seed::sqliteFolder(t) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("schema")) {
        seed::createSchema(t);
        QTextStream(stdout) << "Tables created in " << seed::sqliteFolder(t) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("bulk")) {
        const int n = number(QStringLiteral("N"));
        seed::bulkFill(t, n);
        QTextStream(stdout) << n << " contracts added." << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("draw")) return draw(t, number(QStringLiteral("COUNT")));
    return fail(QStringLiteral("Unknown command \"%1\". Try corvane-db --help.").arg(command));
}

}  // namespace

int main(int argc, char** argv) {
    // The demo draws signature pictures with their names, which needs fonts: a GUI
    // application on the offscreen platform. The other commands need no more than the core.
    const bool demo = argc > 1 && qstrcmp(argv[1], "demo") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (demo) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    try {
        return run(app->arguments().mid(1));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("corvane-db: ") + QString::fromUtf8(e.what()));
    }
}
