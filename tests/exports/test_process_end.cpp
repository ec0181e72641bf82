// A host that is no Qt program ends its process with the module in any state, unloaded or
// not: the process must end cleanly. Each sequence runs in the C host of tests/chost.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <ostream>

namespace {

struct Sequence {
    const char* name;
    QStringList steps;  // GOOD, BAD and PROMPTS stand for the demo, a missing folder, the script
};

// Lets gtest print a parameter by its name.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class ProcessEnd : public ::testing::TestWithParam<Sequence> {
  protected:
    // One demo company, made by the database tool, for every sequence.
    static void SetUpTestSuite() {
        // The folder is shared by every sequence and lives until TearDownTestSuite deletes it.
        dir = new QTemporaryDir;
        QProcess tool;
        // The database tool writes the demo into dir/demo. A failure here stops the suite before
        // any sequence runs.
        tool.start(QStringLiteral(CORVANE_DB_TOOL),
                   {QStringLiteral("demo"), dir->filePath(QStringLiteral("demo"))});
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Example: {"start", "GOOD"} becomes {"start", "sqlite:<dir>/demo"}, and PROMPTS becomes three
    // words: "prompts", the script's path and the log's path. Any other word passes through
    // unchanged.
    static QStringList expand(const QStringList& steps) {
        QStringList out;
        for (const QString& s : steps) {
            if (s == QLatin1String("GOOD"))
                out << QStringLiteral("sqlite:") + dir->filePath(QStringLiteral("demo"));
            else if (s == QLatin1String("BAD"))
                out << QStringLiteral("sqlite:") + dir->filePath(QStringLiteral("missing"));
            else if (s == QLatin1String("PROMPTS"))
                out << QStringLiteral("prompts") << dir->filePath(QStringLiteral("ui.script"))
                    << dir->filePath(QStringLiteral("ui.log"));
            else
                out << s;
        }
        return out;
    }
    static inline QTemporaryDir* dir = nullptr;
};

TEST_P(ProcessEnd, EndsCleanly) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    QProcess host;
    host.setProcessEnvironment(env);
    // The C host receives the library's path first, followed by the expanded steps.
    host.start(QStringLiteral(CORVANE_CHOST_PATH),
               QStringList{QStringLiteral(CORVANE_LIBRARY_PATH)} + expand(GetParam().steps));
    ASSERT_TRUE(host.waitForFinished(120000)) << "the host did not end";
    const std::string err = host.readAllStandardError().toStdString();
    // A crash shows up as a non-normal exit status, separately from a nonzero exit code.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << "crashed:\n" << err;
    EXPECT_EQ(host.exitCode(), 0) << err;
}

const QString P = QStringLiteral("PROMPTS");

// The lambda turns each Sequence's name into its test name, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ProcessEnd,
    ::testing::Values(
        Sequence{"NothingCalled", {}}, Sequence{"OnlyTheQueries", {"down", "error"}},
        Sequence{"RaisedBeforeAnyStart", {"front", "down"}},
        Sequence{"FailedStart", {P, "start", "BAD", "down", "error"}},
        Sequence{"StartWithoutARecord", {P, "null", "down"}},
        Sequence{"EndedOnScreen", {P, "start", "GOOD", "up", "front", "up"}},
        Sequence{"FailedThenGoodStartEndedOnScreen",
                 {P, "start", "BAD", "down", "start", "GOOD", "up", "front"}},
        Sequence{"UnloadedOnScreen", {P, "start", "GOOD", "up", "close"}},
        Sequence{"UnloadedAfterAFailedStart", {P, "start", "BAD", "down", "error", "close"}},
        Sequence{"LoadedAgainAndStartedAgain",
                 {P, "start", "GOOD", "up", "close", "open", P, "start", "GOOD", "up"}},
        Sequence{"LoadedAgainAndLeftUnstarted", {"front", "close", "open", "down"}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

}  // namespace
