#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>

#include "platform/db/backend.h"
#include "platform/db/columns.h"

namespace corvane::db {

class Dataset;

// A named connection configured by NAME=VALUE lines, as the module has always set them up.
// The SERVER NAME line picks the engine.
class Connection : public QObject {
    Q_OBJECT
  public:
    explicit Connection(const QString& name, QObject* parent = nullptr);
    ~Connection() override;

    const QString& name() const { return name_; }

    QStringList& params() { return params_; }
    const QStringList& params() const { return params_; }
    // Value of the first NAME=VALUE line with this name (names compared without case).
    QString param(const QString& name) const;
    bool readOnly() const;  // OPEN MODE=READ ONLY
    // BUSY TIMEOUT=milliseconds (5000 when not given): how long a statement waits for a
    // lock another workstation holds before it fails as busy (BusyError).
    int busyTimeout() const;

    // Throws DbError with the engine's message.
    void open();
    // Closes every dataset on the connection first. Unapplied changes are dropped: this is
    // the library closing (or starting again), the one close that does not refuse them.
    void close();
    bool isOpen() const;
    // Whether the connection was found gone (the server stopped or restarted) and has not
    // been made again since: it is made again before its next statement, which a caller
    // that can do without the server may spare itself.
    bool lost() const { return lost_; }

    // Name of the underlying QSqlDatabase connection, unique per Connection object.
    const QString& sqlConnectionName() const { return sqlName_; }
    Backend& backend();
    Engine engine() const;
    QSqlDatabase database() const;
    QString statement(const QString& catalogName) const;

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Runs one statement with bound values; throws DbError with the server's message.
    QSqlQuery exec(const QString& sql, const QVariantMap& binds = {});
    // A statement with positional '?' markers, prepared once for the life of the connection
    // and run again with new values: what a save sends row after row.
    // The statement stays usable while the caller holds it, even if the connection lets it go.
    std::shared_ptr<Statement> prepared(const QString& sql);
    // Runs a statement from prepared() with the values bound to it; throws like exec.
    void execPrepared(Statement& st);

    // Runs a statement with :name markers, prepared once for the life of the connection and
    // only bound and run again after that (one round trip on a server), and hands each row's
    // values to row (nulls as invalid values; row may take the vector); answers the result's
    // columns. Throws like exec.
    QList<ColumnInfo> select(const QString& sql, const QVariantMap& binds,
                             const std::function<void(QVector<QVariant>&)>& row);
    // The same for a table's columns, each row in the client's form and as read (see
    // Statement::selectClientRows).
    void selectClientRows(const QString& sql, const QVariantMap& binds,
                          const QList<ColumnInfo>& columns, const Statement::ClientRow& row);
    // The same, each row's columns as UTF-8 text (nulls as null pointers).
    QList<ColumnInfo> selectText(const QString& sql, const QVariantMap& binds,
                                 const Statement::TextRow& row,
                                 Statement::TextRead how = Statement::TextRead::Batched);
    // The same, each row's columns as the engine keeps them (Statement::selectCells).
    QList<ColumnInfo> selectCells(const QString& sql, const QVariantMap& binds,
                                  const Statement::CellRow& row);
    // The first column of the first row (invalid when there is none), the same way.
    QVariant selectValue(const QString& sql, const QVariantMap& binds = {});
    // Runs a statement that gives no rows the same way; answers the rows it affected.
    int run(const QString& sql, const QVariantMap& binds = {});
    // Counts the openings and closings: what a dataset made of the connection's columns or
    // statements stays good for while it does not change.
    quint64 generation() const { return generation_; }

    // Statements sent to the engine (transaction control not counted), and an observer
    // that sees the text of each with its named values (none for a statement from
    // prepared(), whose values go by position): for tests and benchmarks.
    using StatementObserver = std::function<void(const QString& sql, const QVariantMap& binds)>;
    quint64 statementCount() const { return statementCount_; }
    void setStatementObserver(StatementObserver observer) { observer_ = std::move(observer); }
    // Columns of a table (cached for the life of the connection).
    const QList<ColumnInfo>& columns(const QString& table);

    // Datasets register themselves so that close() closes them.
    void attach(Dataset* ds);
    void detach(Dataset* ds);

  signals:
    void closing();

  private:
    // Only the tests make this class (tests/support/statement_path.h): it sends every
    // statement of a connection through the generic driver layer, as the SQL Server backend
    // always does, on the engines that have a path of their own. The library never sets it.
    friend class GenericStatementPath;
    bool genericStatements_ = false;
    // The backend's statement, or the generic driver layer's when the tests ask for it.
    std::unique_ptr<Statement> makeStatement(QSqlDatabase& db, const QString& sql, bool named);

    // The session for the next statement, made again first, outside a transaction, when
    // the last one was lost or refused writes it should take (writing: a transaction is to
    // begin). Throws ConnectionLostError when the server cannot be reached.
    QSqlDatabase ready(bool writing = false);
    // Opens the session again with the parameters it was opened with: the engine sets the
    // same session settings up again. Datasets keep their rows; statements are made anew.
    void reopen();
    // Runs a step that sends a statement, noting a lost session or a refused write so
    // that the next statement finds a new session.
    template <class Step>
    decltype(auto) watched(Step&& step);

    QString name_;
    QString sqlName_;  // unique QSqlDatabase connection name
    QStringList params_;
    std::unique_ptr<Backend> backend_;
    bool opened_ = false;       // open() succeeded and close() has not come since
    bool lost_ = false;         // found gone, not made again yet
    bool reopenFirst_ = false;  // made again before the next statement
    bool inTransaction_ = false;
    QHash<QString, QList<ColumnInfo>> columnCache_;
    QList<Dataset*> datasets_;
    QHash<QString, std::shared_ptr<Statement>> prepared_;
    QHash<QString, std::shared_ptr<Statement>> named_;
    // The texts run last, found by their shared buffer before any hashing: a table's
    // select is one long text that comes back at every move. The copy of the text kept
    // here holds the buffer, so its address cannot come to mean another text.
    struct Recent {
        QString sql;
        std::shared_ptr<Statement> statement;
    };
    std::array<Recent, 4> recent_;
    unsigned recentNext_ = 0;
    quint64 generation_ = 0;
    std::shared_ptr<Statement> preparedNamed(const QString& sql, const QVariantMap& binds);
    void dropStatements();
    quint64 statementCount_ = 0;
    StatementObserver observer_;
    void sent(const QString& sql, const QVariantMap& binds = {});
};

// The names of the :name markers of sql outside quoted text, each once, in order.
QStringList markers(const QString& sql);
// sql with its :name markers numbered as a server takes them ($1, $2, ...), and the name of
// each number in names. A name used twice gets two numbers: the server then takes the type
// of each place on its own, as it would for a value written into the text there.
QString numberedMarkers(const QString& sql, QStringList& names);
// Binds every :name marker of sql to its value in binds; a marker with no value binds null.
void bindAll(QSqlQuery& q, const QString& sql, const QVariantMap& binds);

}  // namespace corvane::db
