#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace corvane::test {

// A PostgreSQL server of one test's own, in a temporary folder on loopback (trust login as
// "corvane", fsync off), which the test may stop and start again: the shared test server
// serves other suites at the same time and must stay up. As root the server runs as the
// postgres user, as scripts/pg.sh runs it. Stopped and removed when it goes.
class OwnPostgres {
  public:
    // Why no such server can be made here (no PostgreSQL binaries found), or empty.
    static std::string unavailable();

    // Makes the cluster and starts it; throws std::runtime_error with the tool's output
    // when it cannot.
    OwnPostgres();
    ~OwnPostgres();
    OwnPostgres(const OwnPostgres&) = delete;
    OwnPostgres& operator=(const OwnPostgres&) = delete;

    // A fast shutdown, as an administrator stops the server: its sessions are ended with
    // "terminating connection due to administrator command". Throws when it fails.
    void stop();
    // Starts it again on the same port. Throws when it fails.
    void start();

    // "postgres://127.0.0.1:PORT" and the login.
    QString server() const;
    QString user() const { return QStringLiteral("corvane"); }

  private:
    // Runs a tool of the server's as the server's own user; answers its exit code and keeps
    // its output for the error.
    int run(const QString& tool, const QStringList& args, QString* output = nullptr) const;
    bool startOn(int port, QString* output);

    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace corvane::test
