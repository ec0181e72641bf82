#pragma once
#include <QString>
#include <stdexcept>

namespace corvane::db {

// A rule that must not go on ends the user's whole action without a word.
class AbortError : public std::exception {
public:
    const char* what() const noexcept override { return "silent refusal"; }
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
