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

// The server (or the client layer standing in for it) refused a statement.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// The stored row no longer holds the values it was read with.
class ConflictError : public DbError {
  public:
    using DbError::DbError;
};

}  // namespace corvane::db
