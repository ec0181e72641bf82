#pragma once
#include <exception>

#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {

// One transaction for the life of a scope: begun when made, committed by commit() and
// rolled back when the scope is left without it, an exception included. No hand-written
// rollback paths.
class TransactionScope {
  public:
    explicit TransactionScope(Connection& conn) : conn_(conn) { conn_.begin(); }
    ~TransactionScope() {
        if (!done_) conn_.rollback();
    }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    void commit() {
        conn_.commit();
        done_ = true;
    }

  private:
    Connection& conn_;
    bool done_ = false;
};

// How many times a transaction the engine gave up runs in all before the user is told the
// database is busy.
inline constexpr int kTransactionAttempts = 3;

// Runs work(scope) in a transaction of its own on conn and answers what work answers; work
// commits through the scope it is handed, and whatever it leaves uncommitted is rolled back.
// A transaction the engine rolled back to let another through (RetryableError: PostgreSQL's
// serialization failure or deadlock victim) runs again from the start, up to
// kTransactionAttempts times in all, then fails as BusyError with the engine's text; a lock
// held too long (BusyError) and every other failure end it at once. Work must therefore keep
// everything it changes outside the database until it returns.
template <class Work>
decltype(auto) runTransaction(Connection& conn, Work&& work) {
    for (int attempt = 1;; ++attempt) {
        try {
            TransactionScope scope(conn);
            return work(scope);
        } catch (const RetryableError& e) {
            if (attempt >= kTransactionAttempts) throw BusyError(e.detail());
        }
    }
}

}  // namespace corvane::db
