/*
 * Runs a throwaway PostgreSQL server for the tests. It finds the newest installed server binaries,
 * initialises a cluster with trust authentication in a temporary folder, and starts it on a free
 * loopback port, retrying on other ports. Every server tool goes through run, under runuser as the
 * postgres user when the process is root. stop and start let a test take the server down and bring
 * it back on the same port; the destructor stops it at once if it still runs.
 */
#include "own_postgres.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <stdexcept>

namespace corvane::test {
namespace {

// The bin folder of the newest PostgreSQL installed the Debian way, or empty.
QString serverBinaries() {
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric collation puts "9" before "16", so the last entry is the highest version.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = root.filePath(*it + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() &&
            QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    return {};
}

// A port nobody listens on just now, as the system hands one out.
int freePort() {
    // Binding port 0 on loopback lets the system choose a free port, which is read back before the
    // socket closes; any failure gives 0.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// The server refuses to run as root.
bool asPostgresUser() {
    return ::geteuid() == 0;
}

}  // namespace

std::string OwnPostgres::unavailable() {
    if (serverBinaries().isEmpty())
        return "no PostgreSQL server binaries under /usr/lib/postgresql/*/bin";
    // As root the server can only run with a postgres account to hand the folder and the processes
    // to.
    if (asPostgresUser() && !::getpwnam("postgres"))
        return "running as root and there is no postgres user to run the server as";
    return {};
}

OwnPostgres::OwnPostgres() : bin_(serverBinaries()) {
    if (const std::string why = unavailable(); !why.empty()) throw std::runtime_error(why);
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    if (asPostgresUser()) {
        const passwd* pg = ::getpwnam("postgres");
        if (::chown(dir_.path().toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("cannot hand the server's folder to the postgres user");
    }
    QString output;
    // -U makes user() the cluster's superuser, trust lets it log in without a password, and
    // --no-sync skips flushing the new files to disk.
    if (run(QStringLiteral("initdb"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-U"),
             user(), QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
            &output) != 0)
        throw std::runtime_error("initdb failed: " + output.toStdString());
    // Another server may take the port between the look-up and the start: then another one.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) startOn(freePort(), &output);
    if (!running_) throw std::runtime_error("the server did not start: " + output.toStdString());
}

OwnPostgres::~OwnPostgres() {
    // Immediate mode skips a clean shutdown; the result is not checked.
    if (running_)
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

void OwnPostgres::stop() {
    QString output;
    if (run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
            &output) != 0)
        throw std::runtime_error("the server did not stop: " + output.toStdString());
    // Cleared only after a clean stop, so after a failed stop the destructor still tries again.
    running_ = false;
}

void OwnPostgres::start() {
    QString output;
    if (!startOn(port_, &output))
        throw std::runtime_error("the server did not start again: " + output.toStdString());
}

QString OwnPostgres::server() const {
    return QStringLiteral("postgres://127.0.0.1:%1").arg(port_);
}

bool OwnPostgres::startOn(int port, QString* output) {
    // Listens on loopback only, puts the Unix socket in the temporary folder, and turns fsync off
    // since the data is thrown away.
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off")
                                .arg(port)
                                .arg(dir_.path());
    running_ = run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
                    QStringLiteral("-l"), dir_.filePath(QStringLiteral("log")),
                    QStringLiteral("-w"), QStringLiteral("-o"), options, QStringLiteral("start")},
                   output) == 0;
    // port_ changes only on success, so after a failed start server() still names the last working
    // port.
    if (running_) port_ = port;
    return running_;
}

int OwnPostgres::run(const QString& tool, const QStringList& args, QString* output) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QDir(bin_).filePath(tool);
    if (asPostgresUser())
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                            program} +
                    args);
    else
        p.start(program, args);
    // pg_ctl returns once the server is up (-w); the server's own output goes to its log.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        if (output) *output = tool + QStringLiteral(" did not finish");
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    // A crash also gives -1, so callers see 0 only for a normal, successful exit.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace corvane::test
