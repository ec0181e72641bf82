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

// A busy failure after which the engine has rolled the transaction back and asks for it
// to run again (serialization failure, deadlock victim); a save retries it a few times.
class RetryableError : public BusyError {
  public:
    using BusyError::BusyError;
};

}  // namespace corvane::db
