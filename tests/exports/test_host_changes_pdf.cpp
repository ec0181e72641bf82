// The stand-in host writes the comparison of an amended contract with its signed copy to a
// PDF, on each engine: the old and the new price are in its text, its fonts are embedded.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "../support/demo_db.h"
#include "platform/db/connection.h"
#include "platform/db/statements.h"

using namespace corvane;

namespace {

// Returns the program's standard output only, with standard error dropped. If the program has not
// finished within 60 s it returns an empty string, so the text checks that follow fail and print
// that empty text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class HostChangesPdf : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<test::DemoDb>(GetParam());
    }
    struct Result {
        int exitCode = -1;
        QString err;
    };
    // Builds one host run that writes the contract's PDF to the path given, with --changes
    // appended unless changes is false. Postgres runs also pass the database user and the prefix
    // that dbName("") yields.
    Result host(const QString& orderno, const QString& pdf, bool changes = true) {
        QStringList args{"--profile", "general", "--server",   demo->server(),
                         "--pdf",     pdf,       "--contract", orderno};
        if (changes) args << "--changes";
        if (demo->engine() == db::Engine::Postgres)
            args << "--db-user" << demo->user() << "--db-prefix" << demo->dbName("");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the host start without a display, and HOME and XDG_DATA_HOME
        // point into this test's temporary folder, so nothing the host writes for the user reaches
        // the real home.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CORVANE_HOST_PATH), args);
        // After 120 s the host is killed and waited for, so its exit status and its standard error
        // are read from a process that has ended.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        // A crashed or killed host reports -1, never its exit code, so the ASSERT_EQ against 0
        // fails for it.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    std::unique_ptr<test::DemoDb> demo;
    // Serves as the host's home and also holds every PDF the tests write; it is removed together
    // with the fixture.
    QTemporaryDir home;
};

INSTANTIATE_TEST_SUITE_P(Engines, HostChangesPdf, test::bothEngines());

TEST_P(HostChangesPdf, WritesTheOldAndTheNewPriceWithItsFontsEmbedded) {
    const QString no = "PS101E25000012";
    double oldPrice = 0;
    {
        db::Connection conn("dbOrd");
        conn.params() << demo->libraryParams(true);
        conn.open();
        // The procedure runs before the price is read and changed, so whatever it stores of the
        // contract carries the old price.
        conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                     {{"@update_numc", no}, {"@user_name", "张伟"}});
        // Both this query and the update below pick the same line, the one with the lowest id.
        // rtrim strips trailing spaces from the stored number so that it still equals the number
        // given.
        oldPrice = conn.selectValue(
                           "select price from orderb where id=(select min(id) from "
                           "orderb where rtrim(orderno)=:no)",
                           {{"no", no}})
                       .toDouble();
        // Only that one line changes: the price becomes 987.65 and the amount becomes quantity
        // times 987.65.
        conn.run(
            "update orderb set price=987.65, amount=quantity*987.65 where id=(select min(id) "
            "from orderb where rtrim(orderno)=:no)",
            {{"no", no}});
        conn.close();
    }
    const QString pdf = home.filePath("changes.pdf");
    const Result r = host(no, pdf);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The "-" argument makes pdftotext write the text to standard output, and -layout keeps each
    // line's words in their order on the page.
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("合同更改对比")) << text.toStdString();
    EXPECT_TRUE(text.contains("987.65")) << "the new price";
    // QString::number uses six significant digits, so 1234.5 stays "1234.5" but 12345.67 would
    // become "12345.7".
    EXPECT_TRUE(text.contains(QString::number(oldPrice))) << "the old price " << oldPrice;
    EXPECT_TRUE(text.contains("第1次存档"));
    // pdffonts prints two heading lines, the titles and then a rule, and mid(2) skips them so that
    // only font rows remain.
    const QStringList fonts = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& f : fonts) {
        // The columns are counted from the end because a font's type can span two words. Example:
        // "ABC+Sans CID TrueType Identity-H yes yes yes 12 0" ends with the object number and
        // generation, so emb sits fifth from the end.
        const QStringList cols = f.simplified().split(' ');
        ASSERT_GE(cols.size(), 7);
        EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << f.toStdString();
    }

    // A contract never amended has nothing to compare: refused, with the reason.
    const Result never = host("PS101E26000001", home.filePath("none.pdf"));
    EXPECT_EQ(never.exitCode, 1);
    EXPECT_TRUE(never.err.contains("合同没有存档版本")) << never.err.toStdString();
}

TEST_P(HostChangesPdf, WritesOneContractWithoutTheWindow) {
    // The host that only prints starts no window: the contract's report all the same, and a
    // number the user's key list lacks refused with the reason.
    const QString pdf = home.filePath("contract.pdf");
    // With changes set to false, no --changes flag is passed, so the host prints the contract
    // itself.
    const Result r = host("PS101E26000001", pdf, false);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("PS101E26000001")) << text.toStdString();
    EXPECT_TRUE(text.contains("HF26-101")) << "its lines";

    const Result missing = host("PS999E26000001", home.filePath("none.pdf"), false);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("没有这个合同")) << missing.err.toStdString();
    // A refused number leaves no file behind at the path given.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("none.pdf")));
}

}  // namespace
