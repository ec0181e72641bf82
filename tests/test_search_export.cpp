// The search list leaving the window: its CSV (values, quoting, a spreadsheet's formulas kept
// as text, read back by Python's csv module) and the batch PDF of every listed contract.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "platform/db/gbk.h"
#include "print/fmprint.h"
#include "search/list_export.h"
#include "search/search_rules.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;
using search::ListColumn;

namespace {

// Starts the program and waits up to 60 seconds, then returns its standard output decoded as
// UTF-8. If the program times out or cannot start, it returns an empty string and leaves *exitCode
// untouched, so a caller that sets the code to -1 first sees the failure in its exit-code
// assertion.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QString();
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Each value goes through csvValue, which formats it by column kind, and then through csvField,
// which prefixes and quotes it, so each expectation is the field exactly as written. For example,
// "=A1,B1" first becomes "'=A1,B1" and is then quoted because of the comma.
TEST(ListCsv, ValuesAndQuoting) {
    const ListColumn text{QStringLiteral("numc"), QStringLiteral("外销合同号")};
    const ListColumn money{QStringLiteral("total_amount"), QStringLiteral("总金额"),
                           ListColumn::Kind::Money};
    const ListColumn date{QStringLiteral("inputdate"), QStringLiteral("输入日期"),
                          ListColumn::Kind::Date};
    struct Case {
        const char* why;
        ListColumn column;
        QVariant value;
        QString field;  // as it stands in the file
    };
    const QList<Case> cases = {
        {"fixed-width padding goes", text, QStringLiteral("26HF-E0001    "),
         QStringLiteral("26HF-E0001")},
        {"a comma quotes the field", text, QStringLiteral("A,B"), QStringLiteral("\"A,B\"")},
        {"a quote is doubled", text, QStringLiteral("A\"B"), QStringLiteral("\"A\"\"B\"")},
        {"a line break quotes the field", text, QStringLiteral("A\nB"), QStringLiteral("\"A\nB\"")},
        {"a formula is shown as text", text, QStringLiteral("=SUM(A1)"),
         QStringLiteral("'=SUM(A1)")},
        {"so are +, -, @", text, QStringLiteral("-1+2"), QStringLiteral("'-1+2")},
        {"and @", text, QStringLiteral("@cmd"), QStringLiteral("'@cmd")},
        {"and a leading tab", text, QStringLiteral("\tx"), QStringLiteral("'\tx")},
        {"a formula with a comma: both", text, QStringLiteral("=A1,B1"),
         QStringLiteral("\"'=A1,B1\"")},
        {"Chinese as it is", text, QStringLiteral("外销合同"), QStringLiteral("外销合同")},
        {"money: point, no grouping, two places", money, 1234567.5, QStringLiteral("1234567.50")},
        {"a negative amount stays a number", money, -12.345, QStringLiteral("-12.35")},
        {"no amount: empty", money, QVariant(), QString()},
        {"date and time: the date, ISO", date, QDateTime(QDate(2026, 3, 5), QTime(17, 30)),
         QStringLiteral("2026-03-05")},
    };
    // SCOPED_TRACE attaches the case's reason to any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(search::csvField(search::csvValue(c.column, c.value)), c.field);
    }
    // A record joins its fields with commas and quotes only the field that contains a comma. An
    // empty last field still leaves its separating comma, and the record ends with CR LF.
    EXPECT_EQ(search::csvRecord({QStringLiteral("a"), QStringLiteral("b,c"), QString()}),
              QStringLiteral("a,\"b,c\",\r\n"));
}

namespace {

// Each test gets its own QTemporaryDir, which is removed when the fixture is destroyed.
class ListExport : public test::ContractWritingOnEngines {
  protected:
    // The search list with no condition: every contract of S101's scope.
    void listAll() {
        // Empty SearchConditions mean the query is built from the main state alone.
        const search::AssembledQuery q =
            search::orderListQuery(dm.dbOrd, state::mainState(), search::SearchConditions{});
        // The list query is closed, given new SQL, cleared of its old parameters, given this
        // query's binds and only then reopened.
        dm.qrOrderList.close();
        dm.qrOrderList.setSql(q.sql);
        dm.qrOrderList.clearParams();
        for (auto it = q.binds.begin(); it != q.binds.end(); ++it)
            dm.qrOrderList.setParam(it.key(), it.value());
        dm.qrOrderList.open();
        // An ASSERT inside a void helper returns only from the helper. The calling test keeps
        // running after a failure here.
        ASSERT_GE(dm.qrOrderList.recordCount(), 3);
    }
    // An unsigned contract of S101's with this export number, an amount and an input date.
    void addContract(const QString& orderno, const QString& numc) {
        // The fixed amount -1234.5 and the input time 23:59 on 2026-03-05 are the values the CSV
        // test later expects as "-1234.50" and "2026-03-05".
        QSqlQuery q(demo().openUnlocked(QStringLiteral("ctr_current")));
        q.prepare(
            QStringLiteral("insert into ordera (orderno, numc, trade_method, depart, saler, "
                           "inputer, supplier, total_amount, inputdate) values (?, ?, 'A', "
                           "'01', 'S101', 'S101', 'F0001', -1234.5, ?)"));
        q.addBindValue(orderno);
        q.addBindValue(numc);
        q.addBindValue(QDateTime(QDate(2026, 3, 5), QTime(23, 59)));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Engines, ListExport, test::bothEngines());

}  // namespace

TEST_P(ListExport, CsvReadsBackThroughPythonsCsvModule) {
    // Export numbers a spreadsheet or a naive reader would get wrong.
    const QList<QPair<QString, QString>> awkward = {
        {QStringLiteral("=1+2,\"q\""), QStringLiteral("'=1+2,\"q\"")},
        {QStringLiteral("外销,合同\n二"), QStringLiteral("外销,合同\n二")},
        {QStringLiteral("@x;\"y\""), QStringLiteral("'@x;\"y\"")},
    };
    // Order numbers end in the case index 0 to 2. The row loop below reads that last digit back to
    // find the case, which works only while there are fewer than ten cases.
    for (int i = 0; i < awkward.size(); ++i)
        addContract(QStringLiteral("PS101E2699000%1").arg(i), awkward.at(i).first);
    listAll();
    // The listed contract numbers, in row order, which the CSV's first column must match.
    const QStringList numbers = search::listedContracts(dm.qrOrderList);

    const QString path = dir.filePath(QStringLiteral("list.csv"));
    // An empty string means success. Otherwise the call returns a message, as the missing-folder
    // checks in the PDF test show.
    ASSERT_EQ(search::writeListCsv(dm.qrOrderList, path), QString());
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The first three bytes must be the UTF-8 byte order mark.
    EXPECT_TRUE(raw.read(3) == QByteArray("\xEF\xBB\xBF")) << "UTF-8 with its byte order mark";

    int code = -1;
    // Python opens the file with utf-8-sig, which drops the byte order mark, and with newline='',
    // so a line break inside a quoted field stays part of that field. It prints every row as a
    // JSON list of strings.
    const QString json = run(QStringLiteral("python3"),
                             {QStringLiteral("-c"),
                              QStringLiteral("import csv, json, sys\n"
                                             "with open(sys.argv[1], newline='', "
                                             "encoding='utf-8-sig') as f:\n"
                                             "    print(json.dumps(list(csv.reader(f))))\n"),
                              path},
                             &code);
    ASSERT_EQ(code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
    // One header row plus one row per record. An export number with a line break in it must not
    // split its row.
    ASSERT_EQ(rows.size(), dm.qrOrderList.recordCount() + 1);
    QStringList header;
    for (const auto& v : rows.at(0).toArray()) header << v.toString();
    EXPECT_EQ(header, (QStringList{"要货单号", "外销合同号", "贸易方式", "供方", "总金额",
                                   "总退税额", "外销员", "操作员", "输入日期"}));
    // Field indexes are looked up by name in the query. The CSV positions, 4 for the amount and 8
    // for the input date, are fixed by the header checked above.
    const int amount = dm.qrOrderList.fieldIndex(QStringLiteral("total_amount"));
    const int input = dm.qrOrderList.fieldIndex(QStringLiteral("inputdate"));
    for (int r = 0; r < dm.qrOrderList.recordCount(); ++r) {
        const QJsonArray row = rows.at(r + 1).toArray();
        ASSERT_EQ(row.size(), 9);
        EXPECT_EQ(row.at(0).toString(), numbers.at(r));
        const QVariant stored = dm.qrOrderList.rowValue(r, amount);
        if (!stored.isNull())
            EXPECT_NEAR(row.at(4).toString().toDouble(), stored.toDouble(), 0.005);
        // No comma in the field means the amount has no thousands grouping.
        EXPECT_FALSE(row.at(4).toString().contains(QLatin1Char(',')));
        const QVariant day = dm.qrOrderList.rowValue(r, input);
        if (!day.isNull())
            EXPECT_EQ(row.at(8).toString(), day.toDateTime().date().toString(Qt::ISODate));
    }
    int found = 0;
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonArray row = rows.at(r).toArray();
        const QString no = row.at(0).toString();
        if (!no.startsWith(QStringLiteral("PS101E2699000"))) continue;
        ++found;
        const int i = no.right(1).toInt();
        EXPECT_EQ(row.at(1).toString(), awkward.at(i).second) << awkward.at(i).first.toStdString();
        // The leading minus of a money value stays a plain number. For a text column the same sign
        // gets a quote prefix, as "-1+2" does in the unit test.
        EXPECT_EQ(row.at(4).toString(), QStringLiteral("-1234.50")) << "a number, not text";
        EXPECT_EQ(row.at(8).toString(), QStringLiteral("2026-03-05"));
    }
    // Exactly three rows carry the added prefix, one for each added contract.
    EXPECT_EQ(found, awkward.size());
}

TEST_P(ListExport, ListPdfHoldsEveryContractAndAStoppedOrFailedOneLeavesNothing) {
    listAll();
    const QStringList numbers = search::listedContracts(dm.qrOrderList);
    // Records the contract currently in tbA, trimmed, so the test can check that the batch export
    // leaves it shown again.
    const QString shown = gbk::rtrim(dm.tbA.value(QStringLiteral("orderno")).toString());
    TfmPrint form(&dm);
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    QList<int> steps;
    // Starting at true proves that a completed export writes false.
    bool cancelled = true;
    ASSERT_EQ(form.writeContractsPdf(
                  numbers, path, print::PrintOptions{},
                  [&](int done, int total) {
                      EXPECT_EQ(total, numbers.size());
                      steps << done;
                      return true;
                  },
                  &cancelled),
              QString());
    EXPECT_FALSE(cancelled);
    // The callback runs once for each listed contract.
    EXPECT_EQ(steps.size(), numbers.size());
    // pdftotext with "-" writes the extracted text to standard output.
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const QString& no : numbers) EXPECT_TRUE(text.contains(no)) << no.toStdString();
    EXPECT_EQ(gbk::rtrim(dm.tbA.value(QStringLiteral("orderno")).toString()), shown)
        << "the contract shown before is shown again";
    // QDir::Hidden also lists dot-files, so a hidden temporary file would show up here too.
    const QStringList allFiles = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(allFiles, QStringList{QStringLiteral("list.pdf")}) << "no temporary file left";
    // If the environment variable is set, the PDF is also copied to that folder. When it is unset,
    // nothing is copied.
    const QString keep = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!keep.isEmpty()) QFile::copy(path, QDir(keep).filePath(QStringLiteral("corvane-list.pdf")));

    // Stopped after the second contract: no file under the name, nothing else either.
    const QString stoppedPath = dir.filePath(QStringLiteral("stopped.pdf"));
    // The callback returns false once done reaches 2, which stops the export. A stop is not an
    // error: the result is still an empty string, and cancelled becomes true.
    EXPECT_EQ(form.writeContractsPdf(
                  numbers, stoppedPath, print::PrintOptions{},
                  [](int done, int) { return done < 2; }, &cancelled),
              QString());
    EXPECT_TRUE(cancelled);
    // The folder's contents must be unchanged after the stop.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), allFiles);

    // A folder that is not there: said in Chinese, nothing written.
    const QString missing = dir.filePath(QStringLiteral("missing/list.pdf"));
    // An empty callback is passed here. A path under a folder that does not exist gives back a
    // non-empty message.
    EXPECT_TRUE(form.writeContractsPdf(numbers, missing, print::PrintOptions{}, {}, &cancelled)
                    .startsWith(QStringLiteral("PDF文件不能写入")));
    EXPECT_TRUE(search::writeListCsv(dm.qrOrderList, dir.filePath(QStringLiteral("missing/l.csv")))
                    .startsWith(QStringLiteral("文件不能写入")));
    // Neither failed write may leave anything behind in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), allFiles);
}
