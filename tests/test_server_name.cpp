// Server names: one reading for the module's connections and the database tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

using corvane::db::DbError;
using corvane::db::Engine;
using corvane::db::engineForServer;
using corvane::db::parseServerName;

namespace {

TEST(ServerName, EngineFolderHostAndPort) {
    // Both folders are read once, at the start, so the expected paths are built from the same
    // values the parser sees.
    const QString home = QDir::homePath();
    const QString cwd = QDir::currentPath();
    const struct {
        const char* name;
        Engine engine;
        QString folder;
        const char* host;
        int port;
    } cases[] = {
        {"sqlite:~/x", Engine::Sqlite, home + "/x", "", 5432},
        {"~/x", Engine::Sqlite, home + "/x", "", 5432},
        {"~", Engine::Sqlite, home, "", 5432},
        {"SQLite:~", Engine::Sqlite, home, "", 5432},
        {"./x", Engine::Sqlite, cwd + "/x", "", 5432},
        {"../x/", Engine::Sqlite, QDir::cleanPath(cwd + "/../x"), "", 5432},
        {"/abs/dir/../data/", Engine::Sqlite, "/abs/data", "", 5432},
        {"  /data  ", Engine::Sqlite, "/data", "", 5432},
        {"sqlite:rel", Engine::Sqlite, cwd + "/rel", "", 5432},
        {"sqlite:/data/ctr", Engine::Sqlite, "/data/ctr", "", 5432},
        {"postgres://h", Engine::Postgres, "", "h", 5432},
        {"postgres://h:5433", Engine::Postgres, "", "h", 5433},
        {"postgresql://db1.example:6000", Engine::Postgres, "", "db1.example", 6000},
        {"POSTGRES://127.0.0.1:5999", Engine::Postgres, "", "127.0.0.1", 5999},
        {"postgres://", Engine::Postgres, "", "localhost", 5432},
        // Not a path by the rule: a SQL Server, whatever folders happen to exist.
        {"MSSQL01", Engine::SqlServer, "", "", 5432},
        {"SRV-SQL01\\CTR", Engine::SqlServer, "", "", 5432},
        {"demo", Engine::SqlServer, "", "", 5432},
        {".", Engine::SqlServer, "", "", 5432},
        {"", Engine::SqlServer, "", "", 5432},
    };
    for (const auto& c : cases) {
        const auto n = parseServerName(c.name);
        EXPECT_EQ(n.engine, c.engine) << c.name;
        EXPECT_EQ(engineForServer(c.name), c.engine) << c.name;
        EXPECT_EQ(n.folder, c.folder) << c.name;
        EXPECT_EQ(n.host, c.host) << c.name;
        EXPECT_EQ(n.port, c.port) << c.name;
        // Only a SQL Server name fills the server field, and it holds the name trimmed of
        // surrounding spaces. For the other engines it stays empty.
        EXPECT_EQ(n.server, c.engine == Engine::SqlServer ? QString(c.name).trimmed() : QString())
            << c.name;
    }
}

TEST(ServerName, RefusesNamesOfAKnownFormThatCannotBeUsed) {
    // These are, in order: an empty sqlite path, with or without spaces; a "~" followed by a user
    // name; a port that is not a number; and a port above 65535.
    for (const char* name : {"sqlite:", " sqlite:  ", "~bob/x", "sqlite:~bob", "postgres://h:port",
                             "postgres://h:70000"})
        EXPECT_THROW(parseServerName(name), DbError) << name;
}

// The home folder as "~" reads it, for the life of a test.
class HomeFolder {
  public:
    // Saves HOME and replaces it. The destructor writes the saved value back, so "~" in the module
    // reads the given folder only while the object lives.
    explicit HomeFolder(const QString& path) : old_(qgetenv("HOME")) {
        qputenv("HOME", path.toLocal8Bit());
    }
    ~HomeFolder() { qputenv("HOME", old_); }

  private:
    QByteArray old_;
};

struct ToolRun {
    int exitCode;
    QString err;
};

// The child process gets a copy of the system environment with HOME replaced, and runs in the
// given working folder. It may take up to 120 seconds. The result holds the exit code and standard
// error.
ToolRun runTool(const QStringList& args, const QString& home, const QString& workDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    // The tool's path comes from the CORVANE_DB_TOOL macro.
    p.start(QStringLiteral(CORVANE_DB_TOOL), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// The tool creates the files where the module then looks for them, and creates nothing for
// a name that means a SQL Server.
TEST(ServerName, ToolAndModuleFindTheSameFolder) {
    QTemporaryDir home, work;
    ASSERT_TRUE(home.isValid() && work.isValid());
    for (const char* server : {"sqlite:~/x", "~/y"}) {
        const ToolRun r = runTool({"schema", server}, home.path(), work.path());
        ASSERT_EQ(r.exitCode, 0) << server << ": " << r.err.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(home.filePath("x/ctr_current.db")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("y/ctr_current.db")));
    // The working folder stays empty, so the "~" names did not resolve against it.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // HOME is switched in this process before the connections open, so "~" here points at the same
    // folder the tool used.
    const HomeFolder homeFolder(home.path());
    for (const char* server : {"sqlite:~/x", "~/y"}) {
        corvane::db::Connection conn("dbOrd");
        conn.params() << QString("SERVER NAME=") + server << "DATABASE NAME=ctr_current";
        EXPECT_NO_THROW(conn.open()) << server;
        EXPECT_TRUE(conn.isOpen()) << server;
    }

    // For these names the tool exits with code 1 and a message, and must create nothing in the
    // working folder.
    for (const char* server : {"MSSQL01", "demo"}) {
        const ToolRun r = runTool({"schema", server}, home.path(), work.path());
        EXPECT_EQ(r.exitCode, 1) << server;
        EXPECT_TRUE(r.err.contains("names a SQL Server")) << r.err.toStdString();
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
