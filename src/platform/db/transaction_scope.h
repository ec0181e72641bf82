#pragma once
#include <exception>

#include "platform/db/connection.h"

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

}  // namespace corvane::db
