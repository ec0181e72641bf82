// corvane-db: creates, fills and exercises the module's databases.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <optional>

#include "ledger.h"
#include "numbers.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/db/table.h"
#include "seed.h"
#include "sql/sqlite/procedures.h"
#include "store.h"

using namespace corvane;

namespace {

// Printed for --help or -h, and when no arguments are given, in which case run exits with 2
// instead of 0.
const char* kUsage =
    "Usage: corvane-db COMMAND SERVER [ARGS] [OPTIONS]\n"
    "\n"
    "SERVER is a folder for the SQLite files, sqlite:FOLDER or a path starting with\n"
    "/, ./, ../ or ~, or a PostgreSQL server, postgres://HOST[:PORT], where each\n"
    "database is a database. Other names mean a SQL Server, where this tool creates\n"
    "nothing.\n"
    "\n"
    "Commands:\n"
    "  demo SERVER [--force]  create the databases and fill the demo company;\n"
    "                         an existing demo is only replaced with --force\n"
    "  schema SERVER          create the databases and empty tables (existing tables\n"
    "                         are kept)\n"
    "  bulk SERVER N          add N purchase contracts with three lines each\n"
    "  draw SERVER COUNT      draw COUNT contract numbers for salesman S101 and print\n"
    "                         one per line\n"
    "  upgrade SERVER         bring a library made by an earlier version to this\n"
    "                         version's schema (tables, functions, triggers); every\n"
    "                         row is kept, and running it again changes nothing\n"
    "  verify SERVER          list every signed contract, current or history, whose\n"
    "                         content no longer matches a signature's fingerprint;\n"
    "                         exit 1 when there is one, 0 when there is none\n"
    "  numbers SERVER [--year YYYY]\n"
    "                         list, per period group, every contract number issued:\n"
    "                         used by a contract (current or history), reserved (by\n"
    "                         which workstation, since when), released without a\n"
    "                         contract, or missing (no record at all), with a count\n"
    "                         of each\n"
    "  numbers SERVER --release-stale [--yes] [--year YYYY]\n"
    "                         give back the reservations older than a day that a\n"
    "                         crashed workstation left, after asking (--yes: without)\n"
    "  --help                 show this text\n"
    "\n"
    "Options:\n"
    "  --user NAME            login on a server (on PostgreSQL an administrative one: the\n"
    "                         tool makes roles, the kernel link and grants)\n"
    "  --password PASSWORD    its password\n"
    "  --owner ROLE           PostgreSQL: the role owning the tables and functions\n"
    "                         (default corvane_owner; made when missing)\n"
    "  --owner-password P     its password, which the contract databases' link to the\n"
    "                         kernel logs in with; without it the server must let the\n"
    "                         owner in on the kernel database without a password\n"
    "  --module-user ROLE     PostgreSQL: the login the module works with (default\n"
    "                         corvane_module; made when missing, never a superuser)\n"
    "  --module-password P    its password\n"
    "  --year YYYY            numbers: only the period group of that year\n"
    "  --release-stale        numbers: release the stale reservations\n"
    "  --yes                  numbers: release without asking\n"
    "  --prefix TEXT          put TEXT before the database names (ctr_current,\n"
    "                         ctr_history, pubdict, miskernel), for several demos on\n"
    "                         one server\n";

// The server names mean what they mean to the module: a bare name is a SQL Server, which
// the tool refuses rather than taking it for a folder the module would never look in.
seed::Target targetFor(const QString& server) {
    // The name alone decides the engine; a SQLite target is rewritten as "sqlite:" plus the
    // folder, so a bare ./demo and sqlite:./demo end up in the same form for isPostgres and
    // sqliteFolder.
    const db::ServerName n = db::parseServerName(server);
    seed::Target t;
    switch (n.engine) {
        case db::Engine::Sqlite:
            t.server = QStringLiteral("sqlite:") + n.folder;
            break;
        case db::Engine::Postgres:
            t.server = server.trimmed();
            break;
        case db::Engine::SqlServer:
            // Thrown rather than returned: main prints the message after "corvane-db: " and exits
            // with 1.
            throw db::DbError(
                QStringLiteral("\"%1\" names a SQL Server; corvane-db cannot create databases "
                               "there. For SQLite files give sqlite:FOLDER or a path starting "
                               "with /, ./, ../ or ~ (for example ./%1); for PostgreSQL give "
                               "postgres://HOST[:PORT].")
                    .arg(server));
    }
    // Only the server is set here; run fills the logins, roles and prefixed database names
    // afterwards.
    return t;
}

// For messages: the server string on PostgreSQL, the folder on SQLite.
QString where(const seed::Target& t) {
    return seed::isPostgres(t) ? t.server : seed::sqliteFolder(t);
}

// On a server, the login to give the module (corvane-host --db-user).
void tellModuleLogin(const seed::Target& t) {
    // SQLite files have no login, so nothing is printed for them.
    if (seed::isPostgres(t))
        QTextStream(stdout) << "The module logs in as " << t.moduleUser << Qt::endl;
}

// Draws through the client layer and the same get_next_orderno_n procedure the module calls, on
// the current contract library, always for user code S101 and head P. A count of 0 opens and
// closes the connection and prints nothing.
int draw(const seed::Target& t, int count) {
    db::Connection conn(QStringLiteral("dbOrd"));
    conn.params() << QStringLiteral("HOST NAME=corvane-db,draw")
                  << QStringLiteral("PASSWORD=") + t.password
                  << QStringLiteral("USER NAME=") + t.user
                  << QStringLiteral("SERVER NAME=") + t.server
                  << QStringLiteral("DATABASE NAME=") + t.dbOrder
                  << QStringLiteral("OPEN MODE=READ/WRITE");
    conn.open();
    QTextStream out(stdout);
    db::StoredProc proc(&conn, db::stmt::get_next_orderno_n);
    for (int i = 0; i < count; ++i) {
        // The parameters are cleared and set afresh before each call, so every draw starts from
        // the same three inputs.
        proc.clearParams();
        proc.setParam(QStringLiteral("@user_code"), QStringLiteral("S101"));
        proc.setParam(QStringLiteral("@head"), QStringLiteral("P"));
        proc.setParam(QStringLiteral("@host"), QStringLiteral("corvane-db"));
        proc.execProc();
        // The drawn number may carry trailing blanks; they are trimmed before printing.
        out << proc.output(QStringLiteral("@out_orderno")).toString().trimmed() << Qt::endl;
    }
    conn.close();
    return 0;
}

// Returns the exit code so callers can return fail(...) directly.
int fail(const QString& message) {
    QTextStream(stderr) << message << Qt::endl;
    return 1;
}

// The ledger, or with --release-stale the stale reservations given back once confirmed.
int numbers(const seed::Target& t, std::optional<int> year, bool releaseStale, bool yes) {
    // The records are read once; the ledger and the stale check both work from this one reading.
    const ledger::Records records = seed::readNumberRecords(t, year);
    QTextStream out(stdout);
    if (!releaseStale) {
        // Without --release-stale the command only reads and prints.
        out << ledger::ledgerText(ledger::buildLedger(records));
        out.flush();
        return 0;
    }
    // Ages are measured against the server's clock, the clock the reservation times were recorded
    // by, not this machine's.
    const QList<ledger::Reservation> stale =
        ledger::staleReservations(records.reservations, seed::serverClock(t));
    if (stale.isEmpty()) {
        out << "No reservation is older than a day." << Qt::endl;
        return 0;
    }
    // Each stale reservation is listed before the question, so the user sees exactly what would be
    // released.
    for (const ledger::Reservation& r : stale)
        out << "stale\t" << r.orderno << '\t' << ledger::describe(r) << Qt::endl;
    const QString count = stale.size() == 1 ? QStringLiteral("1 reservation")
                                            : QStringLiteral("%1 reservations").arg(stale.size());
    // Any answer but y or yes, including an empty line or end of input, releases nothing.
    if (!yes) {
        out << "Release these " << count << "? [y/N] " << Qt::flush;
        const QString answer = QTextStream(stdin).readLine().trimmed().toLower();
        if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
            out << "Nothing released." << Qt::endl;
            return 0;
        }
    }
    // The count reported is what the release statements changed, which can be fewer than the
    // reservations listed.
    const int released = seed::releaseReservations(t, stale);
    out << "Released "
        << (released == 1 ? QStringLiteral("1 reservation")
                          : QStringLiteral("%1 reservations").arg(released))
        << "." << Qt::endl;
    return 0;
}

// Options are taken wherever they stand; everything else is positional: command, server, then a
// number for bulk and draw.
int run(const QStringList& args) {
    QStringList rest;
    bool force = false, releaseStale = false, yes = false;
    std::optional<int> year;
    QString user, password, prefix, owner, ownerPassword, moduleUser, modulePassword;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Advances i past the value, so the value is not also taken as a positional argument; an
        // option with nothing after it throws.
        auto value = [&]() {
            if (i + 1 >= args.size())
                throw db::DbError(
                    QStringLiteral("%1 needs a value. Try corvane-db --help.").arg(a));
            return args.at(++i);
        };
        if (a == QLatin1String("--force"))
            force = true;
        else if (a == QLatin1String("--release-stale"))
            releaseStale = true;
        else if (a == QLatin1String("--yes"))
            yes = true;
        else if (a == QLatin1String("--year")) {
            bool ok = false;
            const QString text = value();
            // A value that is not an integer throws, e.g. "--year 20x4".
            year = text.toInt(&ok);
            if (!ok)
                throw db::DbError(QStringLiteral("--year must be a year, not \"%1\"").arg(text));
        } else if (a == QLatin1String("--user"))
            user = value();
        else if (a == QLatin1String("--password"))
            password = value();
        else if (a == QLatin1String("--prefix"))
            prefix = value();
        else if (a == QLatin1String("--owner"))
            owner = value();
        else if (a == QLatin1String("--owner-password"))
            ownerPassword = value();
        else if (a == QLatin1String("--module-user"))
            moduleUser = value();
        else if (a == QLatin1String("--module-password"))
            modulePassword = value();
        else
            rest << a;
    }
    // Checked before the server is looked at, so --help works without one; no arguments at all
    // exits with 2, help with 0.
    if (rest.isEmpty() || rest.contains(QLatin1String("--help")) ||
        rest.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << kUsage;
        return rest.isEmpty() ? 2 : 0;
    }
    const QString command = rest.value(0);
    if (rest.size() < 2) return fail(QStringLiteral("Missing SERVER. Try corvane-db --help."));
    seed::Target t = targetFor(rest.value(1));
    t.user = user;
    t.password = password;
    // The owner and module login replace their defaults only when given, while the passwords are
    // always taken, empty when absent.
    if (!owner.isEmpty()) t.owner = owner;
    t.ownerPassword = ownerPassword;
    if (!moduleUser.isEmpty()) t.moduleUser = moduleUser;
    t.modulePassword = modulePassword;
    // The prefix goes on all four names before any command runs: --prefix a_ gives a_ctr_current,
    // a_ctr_history, a_pubdict and a_miskernel.
    for (QString* name : {&t.dbOrder, &t.dbOrderHistory, &t.dbPubdict, &t.dbMiskernel})
        name->prepend(prefix);
    // Reads the third positional argument; a missing one is an empty string, which fails toInt and
    // throws. Negative values throw, 0 is accepted.
    auto number = [&](const QString& what) {
        bool ok = false;
        const int n = rest.value(2).toInt(&ok);
        if (!ok || n < 0)
            throw db::DbError(
                QStringLiteral("%1 must be a whole number, not \"%2\"").arg(what, rest.value(2)));
        return n;
    };

    if (command == QLatin1String("demo")) {
        // Only the databases found are reported and, with --force, dropped; an empty list removes
        // nothing before the demo is created.
        const QStringList existing = seed::existingDatabases(t);
        if (!existing.isEmpty() && !force)
            return fail(QStringLiteral("%1 already holds %2; add --force to replace the demo "
                                       "there.")
                            .arg(where(t), existing.join(QStringLiteral(", "))));
        seed::dropDatabases(t, existing);
        seed::createDemo(t);
        QTextStream(stdout) << "Demo company created in " << where(t) << Qt::endl;
        tellModuleLogin(t);
        return 0;
    }
    if (command == QLatin1String("schema")) {
        seed::createSchema(t);
        QTextStream(stdout) << "Tables created in " << where(t) << Qt::endl;
        tellModuleLogin(t);
        return 0;
    }
    if (command == QLatin1String("bulk")) {
        const int n = number(QStringLiteral("N"));
        seed::bulkFill(t, n);
        QTextStream(stdout) << n << " contracts added." << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("draw")) return draw(t, number(QStringLiteral("COUNT")));
    if (command == QLatin1String("upgrade")) {
        seed::upgradeLibrary(t);
        QTextStream(stdout) << "Upgraded " << where(t) << " to schema version "
                            << db::stmt::contractSchemaVersion << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("numbers")) return numbers(t, year, releaseStale, yes);
    // One tab-separated line per mismatch: library, number, level, signer, signing time.
    if (command == QLatin1String("verify")) {
        const QList<seed::Mismatch> found = seed::verifyLibrary(t);
        QTextStream out(stdout);
        for (const seed::Mismatch& m : found)
            out << m.library << '\t' << m.orderno << '\t' << m.level << '\t' << m.signer << '\t'
                << m.signedAt << Qt::endl;
        out << (found.isEmpty() ? QStringLiteral("Every signed contract matches its signatures.")
                                : QStringLiteral("%1 signature(s) no longer match their contract.")
                                      .arg(found.size()))
            << Qt::endl;
        // The exit status lets a script test the result: 1 when any signature no longer matches.
        return found.isEmpty() ? 0 : 1;
    }
    // Reached only after targetFor has parsed the server, so a SQL Server name is reported before
    // an unknown command.
    return fail(QStringLiteral("Unknown command \"%1\". Try corvane-db --help.").arg(command));
}

}  // namespace

int main(int argc, char** argv) {
    // The demo draws signature pictures with their names, which needs fonts: a GUI
    // application on the offscreen platform. The other commands need no more than the core.
    const bool demo = argc > 1 && qstrcmp(argv[1], "demo") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (demo) {
        // A platform the user already chose in QT_QPA_PLATFORM is left alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Installed once, before any command opens a connection.
    corvane::sqlite_procs::install();
    try {
        // mid(1) drops the program name, leaving the command first.
        return run(app->arguments().mid(1));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("corvane-db: ") + QString::fromUtf8(e.what()));
    }
}
