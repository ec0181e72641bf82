#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/db/backend.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/transaction_scope.h"

namespace corvane::db {
namespace {

EmbeddedFunctions g_sqliteFunctions = nullptr;

// corvane_procedure(): whether the int the function was registered with is non-zero.
void procedureRunning(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int(ctx, *static_cast<const int*>(sqlite3_user_data(ctx)) != 0);
}

void addFunctions(sqlite3* h, int* procedure) {
    if (!h) return;
    sqlite3_create_function_v2(h, "corvane_procedure", 0, SQLITE_UTF8, procedure, &procedureRunning,
                               nullptr, nullptr, nullptr);
    if (g_sqliteFunctions) g_sqliteFunctions(h);
}

// A failure as the driver reports one, the engine's extended result code as the native
// code. After an I/O error the system's error number follows it ("778/28"): it tells a full
// disk or a file that takes no writes from any other I/O error.
QSqlError engineError(sqlite3* h, int code, const QString& text,
                      QSqlError::ErrorType type = QSqlError::StatementError) {
    QString native = QString::number(code);
    if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN)
        native += QLatin1Char('/') + QString::number(sqlite3_system_errno(h));
    return QSqlError(QString(), text, type, native);
}

// A statement through SQLite's own API on the driver's handle: values bound as UTF-8 text
// or numbers straight from the client's values.
class SqliteStatement : public Statement {
  public:
    SqliteStatement(const Backend& be, sqlite3* h, const QString& sql)
        : Statement(sql), be_(be), h_(h) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(h_, utf8.constData(), int(utf8.size()), &st_, nullptr) != SQLITE_OK)
            fail(sqlite3_extended_errcode(h_));
        bytes_.resize(sqlite3_bind_parameter_count(st_));
    }
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    void bind(int pos, const QVariant& v) override {
        const int i = pos + 1;
        int rc = SQLITE_OK;
        const int type = v.typeId();
        const bool null = !v.isValid() ||
                          (type == QMetaType::QString
                               ? static_cast<const QString*>(v.constData())->isNull()
                               : type != QMetaType::Int && type != QMetaType::Double && v.isNull());
        if (null) {
            rc = sqlite3_bind_null(st_, i);
        } else {
            switch (type) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::LongLong:
                case QMetaType::Bool:
                    rc = sqlite3_bind_int64(st_, i, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(st_, i, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    QByteArray& b = bytes_[pos];
                    b = v.toByteArray();
                    rc = sqlite3_bind_blob(st_, i, b.constData(), int(b.size()), SQLITE_STATIC);
                    break;
                }
                default: {
                    // UTF-8 in a buffer of the statement's own, kept (and reused) until the
                    // next value for this place.
                    QByteArray& b = bytes_[pos];
                    // A date-time goes in the stored form (Qt's own text puts a 'T' inside,
                    // which sorts after every stored value of the same day).
                    const QString copy = type == QMetaType::QString     ? QString()
                                         : type == QMetaType::QDateTime ? wallTimeText(wallTime(v))
                                                                        : v.toString();
                    const QString& s = type == QMetaType::QString
                                           ? *static_cast<const QString*>(v.constData())
                                           : copy;
                    b.resize(encoder_.requiredSpace(s.size()));
                    char* end = encoder_.appendToBuffer(b.data(), s);
                    rc = sqlite3_bind_text(st_, i, b.constData(), int(end - b.constData()),
                                           SQLITE_STATIC);
                }
            }
        }
        if (rc != SQLITE_OK) fail(rc);
    }

    bool bindFixed(int pos, const QString& text, int width) override {
        // As gbk::padFixed: the text up to width GBK bytes, never half a character, then
        // blanks to the width; encoded straight into the statement's buffer.
        int n = 0;
        const qsizetype i = gbk::fit(text, width, &n);
        QByteArray& b = bytes_[pos];
        b.resize(encoder_.requiredSpace(i) + (width - n));
        char* end = encoder_.appendToBuffer(b.data(), QStringView(text).left(i));
        end = std::fill_n(end, width - n, ' ');
        if (sqlite3_bind_text(st_, pos + 1, b.constData(), int(end - b.constData()),
                              SQLITE_STATIC) != SQLITE_OK)
            fail(sqlite3_extended_errcode(h_));
        return true;
    }

    // Binds every :name marker of the statement from binds (a missing one binds null).
    void bindNamed(const QVariantMap& binds) override {
        const int count = sqlite3_bind_parameter_count(st_);
        if (names_.size() != count) {
            names_.resize(count);
            for (int i = 1; i <= count; ++i) {
                const char* name = sqlite3_bind_parameter_name(st_, i);
                names_[i - 1] = name ? QString::fromUtf8(name + 1) : QString();
            }
        }
        for (int i = 0; i < count; ++i)
            if (!names_.at(i).isNull()) bind(i, binds.value(names_.at(i)));
    }

    // Steps through the rows, each column as Qt's driver reads it: integers as qint64,
    // floats as double, blobs as bytes, text as UTF-16; nulls as invalid values.
    void selectRows(const std::function<void(QVector<QVariant>&)>& row) override {
        const int n = sqlite3_column_count(st_);
        QVector<QVariant> values(n);
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            if (first) describe(true), first = false;
            if (values.size() != n) values.resize(n);  // taken by the last row's handler
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st_, i)) {
                    case SQLITE_INTEGER:
                        values[i] = QVariant(qint64(sqlite3_column_int64(st_, i)));
                        break;
                    case SQLITE_FLOAT:
                        values[i] = QVariant(sqlite3_column_double(st_, i));
                        break;
                    case SQLITE_NULL:
                        values[i] = QVariant();
                        break;
                    case SQLITE_BLOB:
                        values[i] =
                            QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, i)),
                                       sqlite3_column_bytes(st_, i));
                        break;
                    default:
                        values[i] = text(i);
                }
            }
            row(values);
        }
        if (first) describe(false);
        finish(rc);
    }

    // Each value is made once in the client's form from the engine's own storage type: the
    // common pairs (an integer in an integer column, text in a text column) need no second
    // value, and a row's values serve as its values as read unless one differs.
    void selectClientRows(const Backend& be, const QList<ColumnInfo>& columns,
                          const ClientRow& row) override {
        const int n = sqlite3_column_count(st_);
        const int known = std::min(n, int(columns.size()));
        QVarLengthArray<std::pair<int, QVariant>, 4> asRead;
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            if (first) describe(true), first = false;
            QVector<QVariant> values(n);
            asRead.clear();
            for (int i = 0; i < n; ++i) {
                const int type = sqlite3_column_type(st_, i);
                if (type == SQLITE_NULL) continue;
                const ColumnKind kind = i < known ? columns.at(i).kind : ColumnKind::Other;
                if (type == SQLITE_INTEGER) {
                    const qint64 v = sqlite3_column_int64(st_, i);
                    // An integer that fits binds back the same as the engine's 64 bits.
                    if ((kind == ColumnKind::Int || kind == ColumnKind::Serial) && v >= INT_MIN &&
                        v <= INT_MAX) {
                        values[i] = int(v);
                        continue;
                    }
                    if (kind == ColumnKind::Other) {
                        values[i] = v;
                        continue;
                    }
                    convert(be, columns.at(i), i, QVariant(v), values, asRead);
                } else if (type == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(st_, i);
                    if (kind == ColumnKind::Real || kind == ColumnKind::Money ||
                        kind == ColumnKind::Other) {
                        values[i] = v;
                        continue;
                    }
                    convert(be, columns.at(i), i, QVariant(v), values, asRead);
                } else if (type == SQLITE_TEXT) {
                    QVariant v = text(i);
                    if (kind == ColumnKind::Text || kind == ColumnKind::VarText ||
                        kind == ColumnKind::Memo || kind == ColumnKind::Other) {
                        values[i] = std::move(v);
                        continue;
                    }
                    convert(be, columns.at(i), i, std::move(v), values, asRead);
                } else {
                    QVariant v(QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, i)),
                                          sqlite3_column_bytes(st_, i)));
                    if (kind == ColumnKind::Picture || kind == ColumnKind::Other) {
                        values[i] = std::move(v);
                        continue;
                    }
                    convert(be, columns.at(i), i, std::move(v), values, asRead);
                }
            }
            if (asRead.isEmpty()) {
                row(values, nullptr);
                continue;
            }
            QVector<QVariant> original = values;
            for (auto& [i, v] : asRead) original[i] = std::move(v);
            row(values, &original);
        }
        if (first) describe(false);
        finish(rc);
    }

    void selectText(const TextRow& row, TextRead) override {
        const int n = sqlite3_column_count(st_);
        QVector<const char*> text(n);
        QVector<int> length(n);
        QVector<char> number(n * kNumberWidth);
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            if (first) describe(true), first = false;
            for (int i = 0; i < n; ++i) {
                // Numbers written here: the engine's own conversion goes through its printf.
                const int type = sqlite3_column_type(st_, i);
                if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                    char* at = number.data() + i * kNumberWidth;
                    const auto r =
                        type == SQLITE_INTEGER
                            ? std::to_chars(at, at + kNumberWidth, sqlite3_column_int64(st_, i))
                            : std::to_chars(at, at + kNumberWidth, sqlite3_column_double(st_, i));
                    text[i] = at;
                    length[i] = int(r.ptr - at);
                    continue;
                }
                text[i] = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
                length[i] = sqlite3_column_bytes(st_, i);
            }
            row(text.constData(), length.constData(), n);
        }
        if (first) describe(false);
        finish(rc);
    }

    void selectCells(const CellRow& row) override {
        const int n = sqlite3_column_count(st_);
        QVector<Cell> cells(n);
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            if (first) describe(true), first = false;
            for (int i = 0; i < n; ++i) {
                Cell& c = cells[i];
                switch (sqlite3_column_type(st_, i)) {
                    case SQLITE_INTEGER:
                        c.is = Cell::Is::Whole;
                        c.whole = sqlite3_column_int64(st_, i);
                        break;
                    case SQLITE_FLOAT:
                        c.is = Cell::Is::Real;
                        c.real = sqlite3_column_double(st_, i);
                        break;
                    case SQLITE_NULL:
                        c.is = Cell::Is::Null;
                        break;
                    default:
                        c.is = Cell::Is::Text;
                        c.text = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
                        c.length = sqlite3_column_bytes(st_, i);
                }
            }
            row(cells.constData(), n);
        }
        if (first) describe(false);
        finish(rc);
    }

    void exec() override {
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) {
            affected_ = sqlite3_changes(h_);
            serial_ = sqlite3_last_insert_rowid(h_);
        }
        finish(rc);
    }
    int rowsAffected() const override { return affected_; }
    QVariant insertedSerial() override { return serial_; }

  private:
    // A value the engine stores in another form than the client holds (a date-time as text,
    // a whole amount as an integer): converted, and kept as read for the row's original.
    static void convert(const Backend& be, const ColumnInfo& col, int i, QVariant raw,
                        QVector<QVariant>& values,
                        QVarLengthArray<std::pair<int, QVariant>, 4>& asRead) {
        if (Backend::inClientForm(col, raw)) {
            values[i] = std::move(raw);
            return;
        }
        values[i] = be.fromDb(col, raw);
        asRead.append({i, std::move(raw)});
    }

    static constexpr int kNumberWidth = 32;  // the longest shortest form of a double fits

    // A text column, stored as UTF-8 and read as it is kept, not converted by the engine.
    // Most columns of a contract read the same text as the contract read before (codes,
    // flags, blanks): that text is handed out again rather than made anew.
    QVariant text(int i) {
        const char* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        const int length = sqlite3_column_bytes(st_, i);
        if (lastText_.size() <= i) lastText_.resize(i + 1);
        QVariant& last = lastText_[i];
        if (last.isValid() &&
            sameAscii(*static_cast<const QString*>(last.constData()), utf8, length))
            return last;
        last = QString::fromUtf8(utf8, length);
        return last;
    }

    // Resets the statement for its next run; throws what stopped the steps early.
    void finish(int rc) {
        if (rc != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(h_);
            const QString text = QString::fromUtf8(sqlite3_errmsg(h_));
            sqlite3_reset(st_);
            failWith(code, text);
        }
        sqlite3_reset(st_);
    }
    // The result's columns as the driver describes them: by the declared type where the
    // column has one, else by the first row's value (nothing to go by without a row).
    void describe(bool haveRow) {
        const int n = sqlite3_column_count(st_);
        if (described_ && resultColumns_.size() == n) return;
        resultColumns_.clear();
        bool byValue = false;
        for (int i = 0; i < n; ++i) {
            ColumnInfo c;
            c.name = QString::fromUtf8(sqlite3_column_name(st_, i));
            const char* declared = sqlite3_column_decltype(st_, i);
            if (declared && *declared) {
                const QByteArray t = QByteArray(declared).toLower();
                if (t == "integer" || t == "int")
                    c.kind = ColumnKind::Int;
                else if (t == "double" || t == "float" || t == "real" || t.startsWith("numeric"))
                    c.kind = ColumnKind::Real;
                else if (t == "blob")
                    c.kind = ColumnKind::Picture;
                else if (t == "boolean" || t == "bool")
                    c.kind = ColumnKind::Other;
                else
                    c.kind = ColumnKind::VarText;
            } else {
                byValue = true;
                switch (haveRow ? sqlite3_column_type(st_, i) : SQLITE_NULL) {
                    case SQLITE_INTEGER:
                        c.kind = ColumnKind::Int;
                        break;
                    case SQLITE_FLOAT:
                        c.kind = ColumnKind::Real;
                        break;
                    case SQLITE_BLOB:
                        c.kind = ColumnKind::Picture;
                        break;
                    case SQLITE_TEXT:
                        c.kind = ColumnKind::VarText;
                        break;
                    default:
                        c.kind = ColumnKind::Other;
                }
            }
            resultColumns_.append(c);
        }
        // Declared types hold for every run; kinds read from a row are looked at again.
        described_ = !byValue;
    }

    [[noreturn]] void fail(int code) { failWith(code, QString::fromUtf8(sqlite3_errmsg(h_))); }
    [[noreturn]] void failWith(int code, const QString& text) {
        be_.fail(engineError(h_, code, text));
    }

    const Backend& be_;
    sqlite3* h_;
    sqlite3_stmt* st_ = nullptr;
    QVector<QByteArray> bytes_;
    QVector<QString> names_;
    QVector<QVariant> lastText_;  // the text each column read last, as a QString
    bool described_ = false;
    QStringEncoder encoder_{QStringEncoder::Utf8};
    int affected_ = 0;
    qlonglong serial_ = 0;
};

// The embedded engine: one SQLite file per database name in the folder the server names.
class SqliteBackend : public Backend {
  public:
    Engine engine() const override { return Engine::Sqlite; }
    const Catalog& catalog() const override { return sqliteCatalog(); }

    void open(QSqlDatabase& db, const Connection& conn) override {
        const QString folder = parseServerName(conn.param(QStringLiteral("SERVER NAME"))).folder;
        const QString name = conn.param(QStringLiteral("DATABASE NAME")).trimmed();
        if (!QFileInfo(folder).isDir())
            throw DbError(
                QStringLiteral("无法连接数据库服务器：找不到数据文件夹 \"%1\"。").arg(folder));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".db"));
        // SQLite would quietly create a missing file; a wrong database name must fail instead.
        if (name.isEmpty() || !QFileInfo(file).isFile())
            throw DbError(QStringLiteral("无法打开登录所请求的数据库 \"%1\"：%2 不存在。登录失败。")
                              .arg(name, file));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn.sqlConnectionName());
        db.setDatabaseName(file);
        // Another workstation's write transaction is waited for this long, then the
        // statement fails as busy.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(conn.busyTimeout());
        if (conn.readOnly()) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open()) throw DbError(db.lastError().text());
        QSqlQuery q(db);
        // A file that is not a database shows up at the first read.
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
            throw DbError(q.lastError().databaseText());
        addFunctions(handle(db), &procedureDepth_);
    }

    // IMMEDIATE takes the write lock at once, so two workstations drawing numbers or
    // saving the same contract wait for each other instead of failing half-way.
    void begin(QSqlDatabase& db) override { control(db, "BEGIN IMMEDIATE"); }
    void commit(QSqlDatabase& db) override { control(db, "COMMIT"); }

    Failure failureKind(const QSqlError& e) const override {
        const QString native = e.nativeErrorCode();
        bool ok = false;
        const int code = native.section(QLatin1Char('/'), 0, 0).toInt(&ok);
        if (!ok) return Failure::Other;
        return sqliteFailure(code, native.section(QLatin1Char('/'), 1, 1).toInt());
    }
    bool writesRefused(QSqlDatabase& db, const Connection& conn) const override {
        // The engine opens a file it may not write for reading only, without a word, and the
        // handle stays so after write access comes back.
        sqlite3* h = handle(db);
        return h && !conn.readOnly() && sqlite3_db_readonly(h, "main") == 1;
    }
    void rollback(QSqlDatabase& db) override {
        // A session that is gone took its transaction with it.
        if (sqlite3* h = handle(db)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // The driver's own connection handle; none while the database is not open.
    static sqlite3* handle(QSqlDatabase& db) {
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            return *static_cast<sqlite3* const*>(h.constData());
        return nullptr;
    }
    // The handle of an open database, which the engine's driver always gives.
    static sqlite3* openHandle(QSqlDatabase& db) {
        if (sqlite3* h = handle(db)) return h;
        throw DbError(QStringLiteral("数据库没有打开"));
    }
    // Transaction control straight through the handle: a save's begin and commit cost no
    // more than the engine's own.
    void control(QSqlDatabase& db, const char* sql) {
        sqlite3* h = openHandle(db);
        if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(engineError(h, sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)),
                             QSqlError::TransactionError));
    }

    QList<ColumnInfo> columns(QSqlDatabase& db, const QString& table) override {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select name, type, \"notnull\", pk from pragma_table_info(:t)"));
        q.bindValue(QStringLiteral(":t"), tableRef(table));
        if (!q.exec()) throw DbError(q.lastError().databaseText());
        QList<ColumnInfo> cols;
        while (q.next()) {
            const QString type = q.value(1).toString();
            ColumnInfo c = columnFromDeclaredType(q.value(0).toString(), type);
            c.required = q.value(2).toInt() != 0;
            if (q.value(3).toInt() == 1 &&
                type.trimmed().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0) {
                c.kind = ColumnKind::Serial;  // the rowid: assigned by the engine
                c.required = false;
            }
            cols.append(c);
        }
        return cols;
    }

    QString quoteName(const QString& name) const override {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    }
    QString nullSafeEquals(const QString& column, const QString& param) const override {
        return column + QStringLiteral(" IS ") + param;
    }

    // Statements straight through the engine on the driver's handle: the driver's per-row
    // bookkeeping costs more than the engine itself.
    std::unique_ptr<Statement> prepare(QSqlDatabase& db, const QString& sql) override {
        return std::make_unique<SqliteStatement>(*this, openHandle(db), sql);
    }
    std::unique_ptr<Statement> prepareNamed(QSqlDatabase& db, const QString& sql) override {
        return std::make_unique<SqliteStatement>(*this, openHandle(db), sql);
    }

    QVariantMap callProcedure(Connection& conn, const QString& name,
                              const QVariantMap& inputs) override {
        EmbeddedProcedures run = sqliteProcedures();
        if (!run) throw DbError(QStringLiteral("没有服务器过程：") + name);
        // The lock's triggers let this connection clear signatures while the procedure runs.
        struct Running {
            int& depth;
            explicit Running(int& d) : depth(d) { ++depth; }
            ~Running() { --depth; }
        } running(procedureDepth_);
        if (conn.inTransaction()) {
            QSqlDatabase db = conn.database();
            return run(db, name, inputs);
        }
        return runTransaction(conn, [&](TransactionScope& transaction) {
            // Taken once begun: the session may be made anew as the transaction begins.
            QSqlDatabase db = conn.database();
            QVariantMap out = run(db, name, inputs);
            transaction.commit();
            return out;
        });
    }

  private:
    int procedureDepth_ = 0;
};

}  // namespace

namespace {
EmbeddedProcedures g_sqliteProcedures = nullptr;
}  // namespace

void registerSqliteFunctions(EmbeddedFunctions add) {
    g_sqliteFunctions = add;
}

void addSqliteFunctions(QSqlDatabase& db, bool procedure) {
    static int yes = 1, no = 0;
    addFunctions(SqliteBackend::handle(db), procedure ? &yes : &no);
}

void registerSqliteProcedures(EmbeddedProcedures run) {
    g_sqliteProcedures = run;
}

EmbeddedProcedures sqliteProcedures() {
    return g_sqliteProcedures;
}

std::unique_ptr<Backend> makeSqliteBackend() {
    return std::make_unique<SqliteBackend>();
}

}  // namespace corvane::db
