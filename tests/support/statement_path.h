#pragma once
// The statement path of a connection, for the suites that run on both: the engines' own C
// APIs (what the module runs on SQLite and PostgreSQL) or the generic driver layer (what it
// runs on SQL Server, where no test server is at hand). Only the tests define the class the
// connection lets switch it; the library has no way to.
#include "platform/db/connection.h"

namespace corvane::db {

class GenericStatementPath {
  public:
    // Every statement the connection prepares from now on goes through the generic driver
    // layer; those it holds are made again.
    static void use(Connection& conn) {
        conn.genericStatements_ = true;
        conn.dropStatements();
    }
};

}  // namespace corvane::db
