#pragma once
#include <QString>
#include <stdexcept>

namespace corvane::db {

// A rule that must not go on ends the user's whole action without a word.
class AbortError : public std::exception {
  public:
    const char* what() const noexcept override { return "silent refusal"; }
};

// A move, re-read or close that would throw away changes posted but not yet applied. It
// ends the action like any refusal; the save-or-discard guard catches it by its type to
// tell the user with message().
class PendingChangesError : public AbortError {
  public:
    explicit PendingChangesError(const QString& dataset) : dataset_(dataset) {}
    const char* what() const noexcept override { return "changes not yet applied"; }
    // The dataset that holds the changes.
    const QString& dataset() const { return dataset_; }
    static QString message() { return QStringLiteral("请存盘或放弃存盘后再执行该操作!"); }

  private:
    QString dataset_;
};

// A change to a dataset opened read-only (a library the user may only look at): refused
// without a word, as the controls refuse typing into it and as the input lock refuses.
class ReadOnlyDatasetError : public AbortError {
  public:
    explicit ReadOnlyDatasetError(const QString& dataset) : dataset_(dataset) {}
    const char* what() const noexcept override { return "Cannot modify a read-only dataset"; }
    const QString& dataset() const { return dataset_; }

  private:
    QString dataset_;
};

// The server (or the client layer standing in for it) refused a statement. The message is
// what the general error report shows; where it is the module's own text, the engine's
// text is kept apart as the detail.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), message_(message), detail_(detail) {}
    const QString& message() const { return message_; }
    const QString& detail() const { return detail_; }

  private:
    QString message_;
    QString detail_;
};

// The stored row no longer holds the values it was read with (another workstation changed
// or deleted it): the save changed nothing and every change is still pending.
class ConflictError : public DbError {
  public:
    explicit ConflictError(const QString& detail = {}) : DbError(text(), detail) {}
    static QString text() {
        return QStringLiteral("该合同已被其他用户修改，请放弃后重新读取再改。");
    }
};

// The server refused a write to a contract that is signed or awaiting signatures: its lock
// triggers put kToken in their refusal. Nothing was written; the detail is the server's text.
class LockedError : public DbError {
  public:
    explicit LockedError(const QString& detail = {}) : DbError(text(), detail) {}
    static QString text() { return QStringLiteral("合同已签字或已申请签字，不能修改。"); }
    static constexpr const char* kToken = "corvane_locked";
};

// Another workstation held the database or the rows longer than the wait allows (or the
// engine gave up the transaction to let another through): nothing was written and every
// change is still pending. The detail is the engine's text.
class BusyError : public DbError {
  public:
    explicit BusyError(const QString& detail) : DbError(text(), detail) {}
    static QString text() { return QStringLiteral("数据库正忙，修改仍保留，请稍后再存盘。"); }
};

// The connection to the server broke (the server stopped or restarted, the network went):
// what the statement's transaction wrote is gone with it and every change is still pending.
// The connection is made again before its next statement. The detail is the engine's text.
class ConnectionLostError : public DbError {
  public:
    explicit ConnectionLostError(const QString& detail) : DbError(text(), detail) {}
    static QString text() { return QStringLiteral("数据库连接中断，修改仍保留，请稍后再存盘。"); }
};

// The database takes no writes (a file without write access, a read-only file system, a
// database set read-only on the server): nothing was written, every change is still pending.
class ReadOnlyDatabaseError : public DbError {
  public:
    explicit ReadOnlyDatabaseError(const QString& detail) : DbError(text(), detail) {}
    static QString text() {
        return QStringLiteral("数据库为只读，修改仍保留，请检查数据库文件的写权限后再存盘。");
    }
};

// The disk of the database is full: nothing was written, every change is still pending.
class DatabaseFullError : public DbError {
  public:
    explicit DatabaseFullError(const QString& detail) : DbError(text(), detail) {}
    static QString text() {
        return QStringLiteral("数据库空间已满，修改仍保留，请释放磁盘空间后再存盘。");
    }
};

// A row under a key another row holds already (a unique index refused it): nothing was
// written, every change is still pending. The rules that know which key it is say so.
class DuplicateKeyError : public DbError {
  public:
    explicit DuplicateKeyError(const QString& detail) : DbError(text(), detail) {}
    static QString text() {
        return QStringLiteral("数据与已有的记录重复，修改仍保留，请改正后再存盘。");
    }
};

// The server refused the login this write (its grants, or its guard of what only the
// approval cycle writes): nothing was written, every change is still pending.
class DeniedError : public DbError {
  public:
    explicit DeniedError(const QString& detail) : DbError(text(), detail) {}
    static QString text() {
        return QStringLiteral("数据库拒绝了这一修改（没有权限），修改仍保留，请与系统管理员联系。");
    }
};

// A busy failure after which the engine has rolled the transaction back and asks for it
// to run again (serialization failure, deadlock victim); a save retries it a few times.
class RetryableError : public BusyError {
  public:
    using BusyError::BusyError;
};

}  // namespace corvane::db
