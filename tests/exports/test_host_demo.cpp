// The stand-in host started without a server, as the menu entry starts it: the user's own
// demo company in the XDG data folder, made on the first start and used again after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

#include "../support/demo_db.h"

namespace {

// These are the four files that make a demo complete. The tests also use the first and the last of
// them by position.
const QStringList kDemoFiles = {QStringLiteral("ctr_current.db"), QStringLiteral("ctr_history.db"),
                                QStringLiteral("pubdict.db"), QStringLiteral("miskernel.db")};

struct HostRun {
    int exitCode = -1;
    QString err;
};

// A user of his own: HOME and the XDG data folder in a temporary folder.
struct User {
    // Members are initialised in the order they are declared, so home has to stay above dataHome
    // and demo, which are built from its path.
    QTemporaryDir home;
    QString dataHome = home.filePath(QStringLiteral("data"));
    QString demo = dataHome + QStringLiteral("/corvane/demo");

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), home.path());
        e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        return e;
    }
    void start(QProcess& host, const QStringList& args) const {
        host.setProcessEnvironment(env());
        // --quit is always appended after the caller's arguments, so every run ends by itself.
        host.start(QStringLiteral(CORVANE_HOST_PATH), args + QStringList{QStringLiteral("--quit")});
    }
    // A host still running after 120 s is killed and recorded as a failure. Any exit that is not
    // normal reports -1.
    static HostRun finish(QProcess& host) {
        if (!host.waitForFinished(120000)) {
            host.kill();
            host.waitForFinished();
            ADD_FAILURE() << "the host did not end";
        }
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromUtf8(host.readAllStandardError())};
    }
    HostRun host(const QStringList& args = {}) const {
        QProcess p;
        start(p, args);
        return finish(p);
    }
    // Returns false as soon as any of the four files is missing.
    bool demoComplete() const {
        for (const QString& f : kDemoFiles)
            if (!QFileInfo::exists(QDir(demo).filePath(f))) return false;
        return true;
    }
};

// Returns 0 when stat fails. An inode that stays unchanged shows that the file in place is the
// same one and not a new file put there.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(HostDemo, FirstStartMakesTheUsersDemoAndLaterStartsUseIt) {
    User user;
    const HostRun first = user.host();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(user.demoComplete()) << first.err.toStdString();
    // The first start names the demo's path on standard error, and the second start below must not
    // name it.
    EXPECT_TRUE(first.err.contains(user.demo)) << "the host says where it made the demo";
    // Made beside its place and moved in whole: nothing else is left in the data folder.
    EXPECT_EQ(QDir(user.dataHome + QStringLiteral("/corvane"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("demo")});

    const QString current = QDir(user.demo).filePath(kDemoFiles.first());
    const ino_t made = inodeOf(current);
    const HostRun second = user.host();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains(user.demo)) << second.err.toStdString();
    EXPECT_EQ(inodeOf(current), made) << "the second start made the demo again";
}

// Two first starts at once (two clicks on the menu entry) end with one demo, and both start.
TEST(HostDemo, TwoFirstStartsAtOnceMakeOneDemo) {
    User user;
    // Both hosts are started before either one is waited for, so their first starts overlap.
    QProcess a, b;
    user.start(a, {});
    user.start(b, {});
    const HostRun ra = User::finish(a), rb = User::finish(b);
    EXPECT_EQ(ra.exitCode, 0) << ra.err.toStdString();
    EXPECT_EQ(rb.exitCode, 0) << rb.err.toStdString();
    EXPECT_TRUE(user.demoComplete());
    EXPECT_EQ(QDir(user.dataHome + QStringLiteral("/corvane"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("demo")});
}

// What the host does not start on, and what it leaves as it found it.
TEST(HostDemo, StartsOnlyOnAWholeDemoOrTheServerGiven) {
    // arrange prepares the user's folders and returns the host's arguments; check examines what
    // the run left behind and what it reported.
    struct Case {
        const char* why;
        std::function<QStringList(User&)> arrange;  // the host's arguments
        int exitCode;
        std::function<void(const User&, const HostRun&)> check;
    };
    // This database lives for the whole loop, since the third case's lambda refers to it.
    const corvane::test::DemoDb given;
    const Case cases[] = {
        {"part of a demo is the user's data: never replaced, the message says how to make it "
         "again",
         [](User& u) {
             // Writes only the first demo file, with "kept" as its content, so the demo is
             // partial.
             QDir().mkpath(u.demo);
             QFile f(QDir(u.demo).filePath(kDemoFiles.first()));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("kept");
             return QStringList{};
         },
         1,
         [](const User& u, const HostRun& r) {
             EXPECT_TRUE(r.err.contains(QStringLiteral("corvane-db demo ") + u.demo +
                                        QStringLiteral(" --force")))
                 << r.err.toStdString();
             QFile f(QDir(u.demo).filePath(kDemoFiles.first()));
             EXPECT_TRUE(f.open(QIODevice::ReadOnly));
             EXPECT_EQ(f.readAll(), QByteArray("kept"));
             // The host did not finish the partial demo either: the last file is still absent.
             EXPECT_FALSE(QFileInfo::exists(QDir(u.demo).filePath(kDemoFiles.last())));
         }},
        {"a data folder that cannot be made is named, and nothing starts",
         [](User& u) {
             // A plain file at dataHome makes it impossible to create the data folder below it.
             QFile f(u.dataHome);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));  // a file where the folder would go
             return QStringList{};
         },
         1,
         [](const User& u, const HostRun& r) {
             EXPECT_TRUE(r.err.contains(u.demo)) << r.err.toStdString();
         }},
        {"--server names the library as before: no demo is made in the data folder",
         [&given](User&) {
             return QStringList{QStringLiteral("--server"), given.server()};
         },
         0, [](const User& u, const HostRun&) { EXPECT_FALSE(QFileInfo::exists(u.dataHome)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets a new User, so no case sees another's folders.
        User user;
        const QStringList args = c.arrange(user);
        const HostRun r = user.host(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        c.check(user, r);
    }
}

// The batch print from the host: one PDF per contract into the folder given; a folder that
// cannot be written is named and nothing is written anywhere.
TEST(HostDemo, PdfOfSeveralContractsIntoAFolder) {
    User user;
    const QString out = user.home.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QStringList numbers = {QStringLiteral("PS101E26000001"),
                                 QStringLiteral("PS101E26000002")};
    const HostRun run =
        user.host({QStringLiteral("--profile"), QStringLiteral("general"), QStringLiteral("--pdf"),
                   out, QStringLiteral("--contracts"), numbers.join(QLatin1Char(','))});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Exactly the two PDFs are expected, named after the contracts; a hidden or temporary file
    // would break the equality.
    EXPECT_EQ(
        QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("PS101E26000001.pdf"), QStringLiteral("PS101E26000002.pdf")}));

    const QString missing = user.home.filePath(QStringLiteral("missing"));
    const HostRun refused =
        user.host({QStringLiteral("--profile"), QStringLiteral("general"), QStringLiteral("--pdf"),
                   missing, QStringLiteral("--contracts"), numbers.first()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("文件夹不能写入")))
        << refused.err.toStdString();
    // The host must not create the folder it refuses.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

}  // namespace
