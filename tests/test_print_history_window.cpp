// The comparison and history commands of the main window, on each engine: the comparison is
// there only for a contract with an archived version and opens in the preview; the history
// lists the archived versions and compares one with the next on a double-click.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableWidget>
#include <QToolButton>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "platform/db/connection.h"
#include "platform/db/statements.h"
#include "platform/report_preview/preview.h"
#include "print/fmhistory.h"
#include "support/running_module.h"

using namespace corvane;

namespace {

const QString kContract = QStringLiteral("PS201E10000002");  // signed up to the chairman

// Each test starts the main window signed on as one user with a fixed rights string, on each
// engine.
class HistoryWindow : public test::RunningModuleOnEngines {
  protected:
    void SetUp() override {
        RunningModuleOnEngines::SetUp();
        // A base fixture that skipped or failed leaves nothing to sign on to.
        if (IsSkipped() || HasFatalFailure()) return;
        start(test::SignOn{.user = "G001",
                           .userName = "黄磊",
                           .depart = "10",
                           .rights = "****CW****CN****GM",
                           .scope = "C"});
    }
    // An application and its amendment behind the window's back, then a new price on the
    // first line.
    void amend(const QString& user, double price) {
        // A separate connection, so the window's own connection sees the new versions only when it
        // reads them again.
        db::Connection conn("amend");
        conn.params() << "HOST NAME=TEST,S101,Ctr5.4"
                      << "USER NAME=" + demo().adminUser() << "SERVER NAME=" + demo().server()
                      << "DATABASE NAME=" + demo().dbName("ctr_current") << "OPEN MODE=READ/WRITE";
        conn.open();
        // The comparison call and then the archive call store a copy of the contract as it is now.
        // The price change comes after, so the current contract differs from its newest archive.
        conn.backend().callProcedure(conn, db::stmt::order_update_compare,
                                     {{"@update_numc", kContract},
                                      {"@user_name", user},
                                      {"@apply_to_depart_manager", "Y"},
                                      {"@apply_to_general_manager", "Y"},
                                      {"@apply_to_on_duty", "N"},
                                      {"@valid_contract", QVariant()}});
        conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                     {{"@update_numc", kContract}, {"@user_name", user}});
        // Changes only the first goods line, chosen by the lowest id. The amount is recomputed as
        // quantity × price.
        conn.run(
            "update orderb set price=:p, amount=quantity*:p where id=(select min(id) from "
            "orderb where rtrim(orderno)=:no)",
            {{"p", price}, {"no", kContract}});
        conn.close();
    }
    // Finds a tool button of the main window by its object name.
    static QToolButton* button(const char* name) { return in<QToolButton>(fmMain(), name); }
    static void screenshot(QWidget* w, const QString& name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        // Screenshots are saved only when the environment names a directory for them.
        if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
};

}  // namespace

TEST_P(HistoryWindow, ComparisonOnlyForAnAmendedContractAndShownInThePreview) {
    showContract(kContract);
    EXPECT_FALSE(button("btChanges")->isEnabled()) << "never amended: nothing to compare";
    EXPECT_TRUE(button("btHistory")->isEnabled());

    amend("张伟", 123.45);
    // Moving to another contract first makes the next showContract a real move, which is when the
    // check runs.
    showContract(QStringLiteral("PS101E26000001"));
    // The move asks the library once whether there is an archived version, though the
    // header's reading signals it twice.
    db::Connection& ord = dm().dbOrd;
    // The statement and each observed SQL are whitespace-simplified before comparing, so layout
    // differences in the text do not hide a match.
    const QString archives = ord.statement(db::stmt::versionArchives).simplified();
    int asked = 0;
    ord.setStatementObserver([&](const QString& sql, const QVariantMap&) {
        if (sql.simplified() == archives) ++asked;
    });
    showContract(kContract);
    // The observer is removed before anything else runs statements, so the count covers only the
    // one move.
    ord.setStatementObserver({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(button("btChanges")->isEnabled());

    int pages = 0;
    // The modal preview is answered instead of waiting for a user. It reports its page count and
    // is closed with Rejected.
    dialogs.answerModal([&](QObject* o) {
        auto* preview = qobject_cast<report::ReportPreview*>(o);
        EXPECT_NE(preview, nullptr);
        if (!preview) return int(QDialog::Rejected);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("更改对比"));
        EXPECT_EQ(preview->parentWidget(), fmMain());
        pages = preview->pageCount();
        return int(QDialog::Rejected);
    });
    button("btChanges")->click();
    EXPECT_EQ(pages, 1);

    // Moving to another contract turns the comparison off again.
    showContract(QStringLiteral("PS101E26000001"));
    EXPECT_FALSE(button("btChanges")->isEnabled()) << "another contract, never amended";
}

TEST_P(HistoryWindow, HistoryListsTheCopiesAndComparesOneWithTheNext) {
    // After two amendments, archive 1 holds the original price and archive 2 holds 111, while the
    // contract now holds 222. This is why the comparisons below expect 111 and then 222.
    amend("张伟", 111);
    amend("李娜", 222);
    showContract(kContract);
    QStringList compared;
    dialogs.answerModal([&](QObject* o) {
        auto* d = qobject_cast<TfmHistory*>(o);
        EXPECT_NE(d, nullptr);
        if (!d) return int(QDialog::Rejected);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("合同历史"));
        auto* versions = in<QTableWidget>(d, "gdVersions");
        auto* documents = in<QTableWidget>(d, "gdDocuments");
        // Newest first: row 0 is archive 2, made by the second user.
        EXPECT_EQ(versions->rowCount(), 2);
        EXPECT_EQ(versions->item(0, 0)->text(), "2");
        EXPECT_EQ(versions->item(0, 2)->text(), QStringLiteral("李娜"));
        EXPECT_TRUE(versions->item(1, 4)->text().contains(QStringLiteral("董事长签字")))
            << versions->item(1, 4)->text().toStdString();
        // Each copy says whether it still gives its signatures' fingerprints.
        EXPECT_EQ(versions->horizontalHeaderItem(5)->text(), QStringLiteral("指纹核对"));
        // The fingerprint cell may be absent, so it is checked before its text is read.
        EXPECT_TRUE(versions->item(1, 5) && !versions->item(1, 5)->text().isEmpty())
            << "the copy carried signatures";
        EXPECT_EQ(documents->rowCount(), 2);
        // Choosing the second document shows the application written by the first amendment's
        // user.
        documents->setCurrentCell(1, 0);
        EXPECT_TRUE(in<QPlainTextEdit>(d, "mmDocument")
                        ->toPlainText()
                        .contains(QStringLiteral("申请人: 张伟")));
        d->show();
        screenshot(d, "contract-history");
        // The older copy against the newer, then the newer against the contract now.
        for (int row : {1, 0}) {
            dialogs.answerModal([&](QObject* p) {
                auto* preview = qobject_cast<report::ReportPreview*>(p);
                EXPECT_NE(preview, nullptr);
                if (preview) {
                    const QString path =
                        QDir::temp().filePath(QStringLiteral("corvane-history-%1.pdf").arg(row));
                    EXPECT_TRUE(preview->saveAsPdf(path));
                    compared << path;
                }
                return int(QDialog::Rejected);
            });
            // The signal is emitted directly, standing in for a double-click on the row.
            emit versions->cellDoubleClicked(row, 0);
        }
        return int(QDialog::Rejected);
    });
    button("btHistory")->click();
    ASSERT_EQ(compared.size(), 2);
    const auto text = [](const QString& pdf) {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).remove(' ');
    };
    // The PDFs were saved in the order the rows were compared: older copy first.
    const QString older = text(compared[0]), newer = text(compared[1]);
    EXPECT_TRUE(older.contains(QStringLiteral("原：第1次存档"))) << older.toStdString();
    EXPECT_TRUE(older.contains(QStringLiteral("现：第2次存档")));
    EXPECT_TRUE(older.contains("111"));
    EXPECT_TRUE(newer.contains(QStringLiteral("原：第2次存档"))) << newer.toStdString();
    EXPECT_TRUE(newer.contains(QStringLiteral("现：当前合同")));
    EXPECT_TRUE(newer.contains("222"));
    const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    // The older comparison is also kept next to the screenshots when a directory is named.
    if (!shots.isEmpty()) QFile::copy(compared[0], QDir(shots).filePath("changes.pdf"));
    // The temporary PDFs are removed, so later runs start without them.
    for (const QString& f : compared) QFile::remove(f);
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryWindow, test::bothEngines());
