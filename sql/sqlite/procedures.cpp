/*
 * Runs named procedures on the embedded SQLite engine, each taking the connection and a map of
 * "@"-prefixed inputs and returning a map of outputs. procedures() pairs each db::stmt name with
 * its function. call finds the name without regard to case, runs it and adds @RETURN_VALUE; has
 * only reports whether the name exists. install hands call and addFunctions to the db layer. The
 * procedures issue contract numbers, record a change document against the latest archive, archive
 * a contract and clear its signatures, and turn signing passwords into numbers, reporting failures
 * as DbError.
 */
#include "sql/sqlite/procedures.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cmath>
#include <functional>

#include "platform/db/backend.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "sql/sqlite/fingerprint.h"

namespace corvane::sqlite_procs {
namespace {

using db::DbError;

// Both a failed prepare and a failed exec throw DbError with the driver's text. The returned query
// sits before its first row.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) throw DbError(q.lastError().text());
    for (auto it = binds.begin(); it != binds.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec()) throw DbError(q.lastError().text());
    return q;
}

// Returns the first column of the first row, or a null QVariant when there is no row.
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {}) {
    QSqlQuery q = run(db, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// Parameter names as the caller spelled them, found without regard to case.
QVariant input(const QVariantMap& inputs, const QString& name) {
    // QVariantMap keys are case-sensitive, so two keys may differ only by case; the first one in
    // key order wins. A missing name gives an invalid QVariant, which reads as an empty string or
    // 0.
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

QString inputText(const QVariantMap& inputs, const QString& name) {
    // Stored numbers are compared through rtrim, so trailing blanks of text inputs are dropped
    // here to match.
    return gbk::rtrim(input(inputs, name).toString());
}

QString serverNow(QSqlDatabase& db) {
    // This is SQLite's local clock with %f, which gives seconds with three decimals; updateArchive
    // relies on the first ten characters being the date.
    return scalar(db, QStringLiteral("select strftime('%Y-%m-%d %H:%M:%f','now','localtime')"))
        .toString();
}

QSqlRecord contractHeader(QSqlDatabase& db, const QString& orderno) {
    QSqlQuery q =
        run(db, QStringLiteral("select * from ordera where rtrim(orderno)=:n"), {{":n", orderno}});
    // The query runs before the empty check, but an empty number ends in the same not-found
    // DbError.
    if (orderno.isEmpty() || !q.next())
        throw DbError(QStringLiteral("收购合同 %1 不存在").arg(orderno));
    return q.record();
}

QStringList columnNames(QSqlDatabase& db, const QString& table) {
    QStringList names;
    QSqlQuery q = run(db, QStringLiteral("pragma table_info(%1)").arg(table));
    while (q.next()) names << q.value(1).toString();
    return names;
}

// ---- get_next_orderno_n ------------------------------------------------------------------

constexpr int kSerialDigits = 6;

// Highest serial of the period among the numbers of one table, read through the index on
// the part after character 6.
int highestSerial(QSqlDatabase& db, const QString& table, const QString& group) {
    // Only group followed by exactly six digits counts. For group 24 the bounds are 24000000 and
    // 24999999, the length is 8, and the glob is 24 followed by six [0-9]. The result is 0 when no
    // number matches.
    const QString tail = QStringLiteral("rtrim(substr(orderno,7))");
    const QVariant v =
        scalar(db,
               QStringLiteral("select %1 from %2 where %1 between :lo and :hi and length(%1)=:len "
                              "and %1 glob :digits order by %1 desc limit 1")
                   .arg(tail, table),
               {{":lo", group + QString(kSerialDigits, '0')},
                {":hi", group + QString(kSerialDigits, '9')},
                {":len", group.size() + kSerialDigits},
                {":digits", group + QStringLiteral("[0-9]").repeated(kSerialDigits)}});
    // mid drops the group, leaving the six-digit serial.
    return v.isNull() ? 0 : v.toString().mid(group.size()).toInt();
}

// Numbers are compared with their sixth character removed. A number that differs from an existing
// one only in that position counts as taken, in either the contracts table or the issued-numbers
// table.
bool numberTaken(QSqlDatabase& db, const QString& withoutSixth) {
    for (const char* table : {"ordera", "orderno_inuse_table"}) {
        const QVariant hit = scalar(
            db,
            QStringLiteral("select 1 from %1 where rtrim(substr(orderno,1,5)||substr(orderno,7))"
                           "=:k limit 1")
                .arg(QLatin1String(table)),
            {{":k", withoutSixth}});
        if (!hit.isNull()) return true;
    }
    return false;
}

QVariantMap nextOrderno(QSqlDatabase& db, const QVariantMap& inputs) {
    // Only the first character of @head is used, and a missing or blank head becomes P. The user
    // code is padded to four characters by gbk::padFixed, with blanks turned into zeros.
    QString head = inputText(inputs, "@head").left(1);
    if (head.isEmpty() || head == " ") head = QStringLiteral("P");
    const QString user = gbk::padFixed(input(inputs, "@user_code").toString(), 4).replace(' ', '0');
    // The year of the server's clock unless the caller names the year to issue for.
    const QVariant issueYear = input(inputs, "@issue_year");
    const int year =
        issueYear.isNull()
            ? scalar(db, QStringLiteral("select strftime('%Y','now','localtime')")).toInt()
            : issueYear.toInt();
    const QString group = periodGroup(year);

    int serial = scalar(db, QStringLiteral("select serial from orderno_serial where period=:p"),
                        {{":p", group}})
                     .toInt();
    // The stored counter is raised to the highest serial found in either table, so a number issued
    // without going through the counter is never issued twice.
    serial = std::max({serial, highestSerial(db, "ordera", group),
                       highestSerial(db, "orderno_inuse_table", group)});
    const QString prefix = head + user;
    QString number;
    // Worked example: head P, user 0012, group 24 and serial 1 give P0012024000001; the 0 at
    // position six is fixed. A taken number moves on to the next serial.
    do {
        ++serial;
        // A serial of 1000000 would need seven digits, so the period ends at 999999.
        if (serial >= 1000000)
            throw DbError(QStringLiteral("合同号已用完: 期号 %1 的六位序号已到 999999").arg(group));
        const QString tail =
            group + QStringLiteral("%1").arg(serial, kSerialDigits, 10, QChar('0'));
        number = prefix + QStringLiteral("0") + tail;
        if (!numberTaken(db, prefix + tail)) break;
    } while (true);

    // The serial just issued becomes the period's counter. The number is then recorded as in use,
    // padded to sixteen characters, with its user, time and host; a blank host is stored as NULL.
    // The output number is returned unpadded.
    run(db, QStringLiteral("insert or replace into orderno_serial(period,serial) values(:p,:s)"),
        {{":p", group}, {":s", serial}});
    const QString host = input(inputs, "@host").toString().trimmed();
    run(db,
        QStringLiteral("insert into orderno_inuse_table(orderno,user_code,issued,host) "
                       "values(:o,:u,:t,:h)"),
        {{":o", gbk::padFixed(number, 16)},
         {":u", gbk::padFixed(input(inputs, "@user_code").toString(), 4)},
         {":t", serverNow(db)},
         {":h", host.isEmpty() ? QVariant() : QVariant(host)}});
    return {{"@out_orderno", number}};
}

// ---- order_update_compare ----------------------------------------------------------------

// Columns that the signing cycle itself moves; they say nothing about the contract's terms.
const QStringList kWorkflowColumns = {"orderno",
                                      "backup_n",
                                      "sign_depart_manager",
                                      "sign_general_manager",
                                      "sign_chairman",
                                      "sign_checker",
                                      "process_record",
                                      "total_amount_sign",
                                      "supplier_sign",
                                      "archive_no",
                                      "archived",
                                      "archived_by"};

bool isNumber(const QVariant& v) {
    // Only Int, LongLong and Double count as numbers. Numbers stored as text are compared as text.
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

QString shown(const QVariant& v) {
    // NULL and blank text both show as the empty marker. Numbers use 'g' with 15 significant
    // digits, so 2.5 shows as 2.5 and 1e20 as 1e+20.
    if (v.isNull()) return QStringLiteral("(空)");
    if (isNumber(v)) return QString::number(v.toDouble(), 'g', 15);
    const QString t = gbk::rtrim(v.toString());
    return t.isEmpty() ? QStringLiteral("(空)") : t;
}

bool sameValue(const QVariant& a, const QVariant& b) {
    // If either side is a number, the two are compared numerically with a relative tolerance of
    // 1e-9 (an absolute 1e-9 below magnitude 1), and a NULL equals only a NULL. For example, 100
    // and 100.00000005 differ by 5e-8 against a bound of 1e-7, so they are equal. Otherwise, after
    // rtrim, a NULL text equals an empty one.
    if (isNumber(a) || isNumber(b)) {
        if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
        const double x = a.toDouble(), y = b.toDouble();
        return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    return gbk::rtrim(a.toString()) == gbk::rtrim(b.toString());
}

// "column: old → new" for every column of `now` that differs from `before`.
QStringList differences(const QSqlRecord& before, const QSqlRecord& now) {
    QStringList out;
    for (int i = 0; i < now.count(); ++i) {
        const QString name = now.fieldName(i);
        // Workflow columns and id are skipped. So is any column of `now` that `before` lacks, such
        // as the archive's own columns when comparing the other way.
        if (kWorkflowColumns.contains(name, Qt::CaseInsensitive) ||
            name.compare("id", Qt::CaseInsensitive) == 0)
            continue;
        const int j = before.indexOf(name);
        if (j < 0) continue;
        if (!sameValue(before.value(j), now.value(i)))
            out << QStringLiteral("%1: %2 → %3")
                       .arg(name, shown(before.value(j)), shown(now.value(i)));
    }
    return out;
}

QList<QSqlRecord> records(QSqlQuery q) {
    QList<QSqlRecord> rows;
    while (q.next()) rows << q.record();
    return rows;
}

QString lineName(const QSqlRecord& r) {
    return QStringLiteral("第%1行 %2")
        .arg(r.value("sequence").toInt())
        .arg(shown(r.value("goodno")));
}

QStringList lineChanges(const QList<QSqlRecord>& before, const QList<QSqlRecord>& now) {
    QStringList out;
    // Lines are matched by id, not by position or sequence. A line whose id is null matches
    // nothing, so it is reported as deleted from the archive and added to the current contract.
    // Deletions are listed first, in archived order, then additions and changes in current order.
    auto findId = [](const QList<QSqlRecord>& rows, const QVariant& id) -> const QSqlRecord* {
        for (const QSqlRecord& r : rows)
            if (!id.isNull() && r.value("id") == id) return &r;
        return nullptr;
    };
    for (const QSqlRecord& old : before)
        if (!findId(now, old.value("id"))) out << QStringLiteral("删除 ") + lineName(old);
    for (const QSqlRecord& cur : now) {
        const QSqlRecord* old = findId(before, cur.value("id"));
        if (!old) {
            out << QStringLiteral("新增 ") + lineName(cur);
            continue;
        }
        const QStringList d = differences(*old, cur);
        if (!d.isEmpty())
            out << QStringLiteral("更改 %1: %2").arg(lineName(cur), d.join(QStringLiteral("; ")));
    }
    return out;
}

bool flagSet(const QVariantMap& inputs, const QString& name) {
    // Only Y or y is set, with surrounding blanks ignored. Anything else, including a missing
    // flag, is false.
    return inputText(inputs, name).trimmed().compare("Y", Qt::CaseInsensitive) == 0;
}

QVariantMap updateCompare(QSqlDatabase& db, const QVariantMap& inputs) {
    const QString orderno = inputText(inputs, "@update_numc");
    const QString userName = inputText(inputs, "@user_name");
    // A missing contract throws here, before anything is written.
    const QSqlRecord header = contractHeader(db, orderno);
    const bool manager = flagSet(inputs, "@apply_to_depart_manager");
    const bool general = flagSet(inputs, "@apply_to_general_manager");
    const bool onDuty = flagSet(inputs, "@apply_to_on_duty");
    const QString letter = applicationLetter(manager, general, onDuty);
    const QString now = serverNow(db);

    QStringList doc;
    doc << QStringLiteral("收购合同更改书") << QStringLiteral("合同号: %1").arg(orderno)
        << QStringLiteral("申请人: %1").arg(userName) << QStringLiteral("时间: %1").arg(now);
    QStringList applied;
    if (manager) applied << QStringLiteral("部门经理");
    if (general) applied << QStringLiteral("分管总经理(总经理)");
    if (onDuty) applied << QStringLiteral("总经理(董事长)");
    doc << QStringLiteral("申请签字: %1")
               .arg(applied.isEmpty() ? QStringLiteral("无") : applied.join(QStringLiteral("、")));

    // Only the highest archive number is compared. A null result means the contract has never been
    // archived.
    const QVariant archiveNo = scalar(
        db, QStringLiteral("select max(archive_no) from backup_ordera where rtrim(orderno)=:n"),
        {{":n", orderno}});
    if (archiveNo.isNull()) {
        doc << QStringLiteral("首次申请签字，没有存档可比较。");
    } else {
        const QVariantMap key{{":n", orderno}, {":a", archiveNo}};
        QSqlQuery a = run(db,
                          QStringLiteral("select * from backup_ordera where rtrim(orderno)=:n "
                                         "and archive_no=:a"),
                          key);
        // A row exists, because archiveNo is the maximum just read for the same number.
        a.next();
        const QSqlRecord archived = a.record();
        doc << QStringLiteral("与第%1次存档(%2, %3)相比:")
                   .arg(archiveNo.toInt())
                   .arg(shown(archived.value("archived")), shown(archived.value("archived_by")));
        const QStringList head = differences(archived, header);
        const QStringList lines = lineChanges(
            records(run(db,
                        QStringLiteral("select * from backup_orderb where rtrim(orderno)=:n and "
                                       "archive_no=:a order by sequence"),
                        key)),
            records(run(db,
                        QStringLiteral("select * from orderb where rtrim(orderno)=:n "
                                       "order by sequence"),
                        {{":n", orderno}})));
        if (head.isEmpty() && lines.isEmpty()) doc << QStringLiteral("内容没有变化。");
        if (!head.isEmpty()) doc << QStringLiteral("表头:") << head;
        if (!lines.isEmpty()) doc << QStringLiteral("明细:") << lines;
    }

    // backup_n takes the application letter. The document is stored with CRLF line breaks, and its
    // archive number is NULL when there was no archive.
    run(db, QStringLiteral("update ordera set backup_n=:l where rtrim(orderno)=:n"),
        {{":l", letter}, {":n", orderno}});
    run(db,
        QStringLiteral("insert into order_change_document"
                       "(orderno,created,user_name,backup_n,archive_no,document) "
                       "values(:o,:c,:u,:l,:a,:d)"),
        {{":o", gbk::padFixed(orderno, 16)},
         {":c", now},
         {":u", userName},
         {":l", letter},
         {":a", archiveNo},
         {":d", doc.join(QStringLiteral("\r\n"))}});
    return {};
}

// ---- order_update_archieve ---------------------------------------------------------------

QVariantMap updateArchive(QSqlDatabase& db, const QVariantMap& inputs) {
    // The next archive number is 1 for a first archive. The header, lines and signatures are
    // copied under it, the current signatures are then deleted, and the header's signature columns
    // are cleared. A missing contract throws before anything is copied.
    const QString orderno = inputText(inputs, "@update_numc");
    const QString userName = inputText(inputs, "@user_name");
    contractHeader(db, orderno);
    const QString now = serverNow(db);
    const int archiveNo =
        scalar(db,
               QStringLiteral(
                   "select ifnull(max(archive_no),0)+1 from backup_ordera where rtrim(orderno)=:n"),
               {{":n", orderno}})
            .toInt();

    // The column lists are read from the live tables, so every current column is copied. Each
    // backup table needs the same names plus archive_no, and for headers also archived and
    // archived_by.
    const QString headerCols = columnNames(db, "ordera").join(',');
    run(db,
        QStringLiteral("insert into backup_ordera(%1,archive_no,archived,archived_by) "
                       "select %1,:a,:t,:u from ordera where rtrim(orderno)=:n")
            .arg(headerCols),
        {{":a", archiveNo}, {":t", now}, {":u", userName}, {":n", orderno}});
    const QString lineCols = columnNames(db, "orderb").join(',');
    run(db,
        QStringLiteral("insert into backup_orderb(%1,archive_no) "
                       "select %1,:a from orderb where rtrim(orderno)=:n order by sequence")
            .arg(lineCols),
        {{":a", archiveNo}, {":n", orderno}});
    // The signatures' records go with the signatures they belong to.
    const QString signatureCols = columnNames(db, "contract_signature").join(',');
    run(db,
        QStringLiteral("insert into backup_contract_signature(%1,archive_no) "
                       "select %1,:a from contract_signature where rtrim(orderno)=:n order by id")
            .arg(signatureCols),
        {{":a", archiveNo}, {":n", orderno}});
    // Deleting only after the copy leaves the signatures kept in the archive.
    run(db, QStringLiteral("delete from contract_signature where rtrim(orderno)=:n"),
        {{":n", orderno}});

    // Same log line form as a signature: "!yyyy.mm.dd,name, action" ended by a CR.
    const QString line =
        QStringLiteral("!%1,%2, 更改\r").arg(now.left(10).replace('-', '.'), userName);
    // A NULL process_record starts as a single space before the log line is appended. The date
    // comes from the first ten characters of now, with dashes turned into dots.
    run(db,
        QStringLiteral("update ordera set sign_depart_manager=null, sign_general_manager=null, "
                       "sign_chairman=null, sign_checker=null, backup_n=' ', "
                       "process_record=ifnull(process_record,' ')||:line "
                       "where rtrim(orderno)=:n"),
        {{":line", line}, {":n", orderno}});
    return {};
}

// ---- get_password_display ----------------------------------------------------------------

QVariantMap passwordDisplay(QSqlDatabase&, const QVariantMap& inputs) {
    // Returns passwordNumber of @password; a password that is not a whole number throws DbError.
    return {{"@i", passwordNumber(input(inputs, "@password").toString())}};
}

// ---- sign_password_check, sign_contract -----------------------------------------------------
// The files are the user's own: the client reads the signature numbers and checks the
// password itself, and signs with the update statements. The check is here all the same (on
// the kernel file); the signing call is for servers that check the signer.

QVariantMap signPasswordCheck(QSqlDatabase& db, const QVariantMap& inputs) {
    // A password that is not a whole number is answered with @accepted 0 instead of an error. A
    // user with no row or a NULL sign_password is never accepted.
    int typed = 0;
    try {
        typed = passwordNumber(input(inputs, "@password").toString());
    } catch (const DbError&) {
        return {{"@accepted", 0}};  // not a whole number: no user's password
    }
    const QVariant stored =
        scalar(db, QStringLiteral("select sign_password from users where rtrim(UserID)=:c"),
               {{":c", inputText(inputs, "@user_code")}});
    return {{"@accepted", !stored.isNull() && stored.toInt() == typed ? 1 : 0}};
}

QVariantMap signContract(QSqlDatabase&, const QVariantMap&) {
    // Always refuses; signing on this engine happens through the client's own update statements.
    throw DbError(QStringLiteral("本地数据库的签字由客户端检查密码后写入"));
}

using Procedure = std::function<QVariantMap(QSqlDatabase&, const QVariantMap&)>;

const QList<QPair<QString, Procedure>>& procedures() {
    // The list is built once, on first use; has and call both search it linearly.
    static const QList<QPair<QString, Procedure>> list = {
        {db::stmt::get_next_orderno_n, nextOrderno},
        {db::stmt::order_update_compare, updateCompare},
        {db::stmt::order_update_archieve, updateArchive},
        {db::stmt::get_password_display, passwordDisplay},
        {db::stmt::sign_password_check, signPasswordCheck},
        {db::stmt::sign_contract, signContract},
    };
    return list;
}

}  // namespace

QString periodGroup(int year) {
    // Groups for 2003 to 2009 are one digit (3 to 9). 2000 to 2002 and 2010 to 2029 get two digits
    // (00, 10, 29). From 2030 on, a letter for the decade is followed by the last digit: 2030
    // gives A0, 2045 gives B5, and 2289 gives Z9. Any other year throws.
    if (year >= 2003 && year <= 2009) return QString::number(year - 2000);
    if (year >= 2000 && year <= 2029)
        return QStringLiteral("%1").arg(year - 2000, 2, 10, QChar('0'));
    if (year >= 2030 && year <= 2289)
        return QChar(char16_t(u'A' + (year - 2030) / 10)) + QString::number(year % 10);
    throw db::DbError(QStringLiteral("%1 年没有合同号的期号").arg(year));
}

QString applicationLetter(bool departManager, bool generalManager, bool onDuty) {
    // Depart manager together with either upper signer gives Z, depart manager alone gives W, and
    // an upper signer alone gives X. No signer at all gives a single space.
    const bool upper = generalManager || onDuty;
    if (departManager && upper) return QStringLiteral("Z");
    if (departManager) return QStringLiteral("W");
    if (upper) return QStringLiteral("X");
    return QStringLiteral(" ");
}

int passwordNumber(const QString& typed) {
    bool ok = false;
    // The text is trimmed and parsed as a 64-bit integer before hashing, so 007 and 7 hash the
    // same decimal text 7. The first four digest bytes are read big-endian, and the top bit is
    // cleared so the result lies between 0 and 2^31-1.
    const qlonglong n = typed.trimmed().toLongLong(&ok);
    if (!ok) throw db::DbError(QStringLiteral("签字密码必须是整数"));
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256);
    const quint32 head = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) |
                         (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
    return int(head & 0x7fffffffu);
}

bool has(const QString& name) {
    for (const auto& p : procedures())
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QVariantMap call(QSqlDatabase& db, const QString& name, const QVariantMap& inputs) {
    for (const auto& p : procedures()) {
        if (p.first.compare(name, Qt::CaseInsensitive) != 0) continue;
        // Exceptions from the procedure pass through unchanged. @RETURN_VALUE is set to 0 on every
        // successful call, overwriting any value the procedure returned.
        QVariantMap out = p.second(db, inputs);
        out.insert(QStringLiteral("@RETURN_VALUE"), 0);
        return out;
    }
    throw db::DbError(QStringLiteral("存储过程 %1 不存在").arg(name));
}

// Gives the db layer the procedure dispatcher and the per-connection fingerprint functions.
void install() {
    db::registerSqliteProcedures(&call);
    db::registerSqliteFunctions(&addFunctions);
}

}  // namespace corvane::sqlite_procs
