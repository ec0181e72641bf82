// The PostgreSQL client's functions the server backend calls, found in libpq when first
// called rather than linked: libpq brings some twenty libraries of its own (Kerberos, LDAP,
// TLS), and a program that never reaches a PostgreSQL server (a report printed from an
// SQLite library, the database tool on SQLite) no longer loads and relocates them at its
// start. A PostgreSQL connection is opened through Qt's driver, which links libpq, so by the
// first call here the library is already in the process and the look-up is only dlsym.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <QString>
#include <mutex>

#include "platform/db/errors.h"

namespace corvane::db {
namespace {

void* libpq() {
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL); });
    return handle;
}

template <typename F>
F resolved(const char* name) {
    void* lib = libpq();
    void* fn = lib ? dlsym(lib, name) : nullptr;
    if (!fn)
        throw DbError(QStringLiteral("PostgreSQL 客户端库 libpq.so.5 不能使用：%1")
                          .arg(QString::fromLocal8Bit(dlerror())));
    return reinterpret_cast<F>(fn);
}

}  // namespace
}  // namespace corvane::db

// Each resolved once, on its first call.
#define CORVANE_LIBPQ(ret, name, params, args)                                  \
    extern "C" ret name params {                                                \
        static const auto fn = corvane::db::resolved<decltype(&::name)>(#name); \
        return fn args;                                                         \
    }

CORVANE_LIBPQ(void, PQclear, (PGresult * res), (res))
CORVANE_LIBPQ(char*, PQcmdTuples, (PGresult * res), (res))
CORVANE_LIBPQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
CORVANE_LIBPQ(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
CORVANE_LIBPQ(PGresult*, PQexecParams,
              (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
               const char* const* paramValues, const int* paramLengths, const int* paramFormats,
               int resultFormat),
              (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
               resultFormat))
CORVANE_LIBPQ(PGresult*, PQexecPrepared,
              (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
               const int* paramLengths, const int* paramFormats, int resultFormat),
              (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
CORVANE_LIBPQ(char*, PQfname, (const PGresult* res, int field), (res, field))
CORVANE_LIBPQ(void, PQfreemem, (void* ptr), (ptr))
CORVANE_LIBPQ(Oid, PQftype, (const PGresult* res, int field), (res, field))
CORVANE_LIBPQ(PGresult*, PQgetResult, (PGconn * conn), (conn))
CORVANE_LIBPQ(int, PQgetisnull, (const PGresult* res, int row, int field), (res, row, field))
CORVANE_LIBPQ(int, PQgetlength, (const PGresult* res, int row, int field), (res, row, field))
CORVANE_LIBPQ(char*, PQgetvalue, (const PGresult* res, int row, int field), (res, row, field))
CORVANE_LIBPQ(int, PQnfields, (const PGresult* res), (res))
CORVANE_LIBPQ(int, PQntuples, (const PGresult* res), (res))
CORVANE_LIBPQ(PGresult*, PQprepare,
              (PGconn * conn, const char* stmtName, const char* query, int nParams,
               const Oid* paramTypes),
              (conn, stmtName, query, nParams, paramTypes))
CORVANE_LIBPQ(char*, PQresultErrorField, (const PGresult* res, int code), (res, code))
CORVANE_LIBPQ(char*, PQresultErrorMessage, (const PGresult* res), (res))
CORVANE_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
CORVANE_LIBPQ(int, PQsendQuery, (PGconn * conn, const char* query), (conn, query))
CORVANE_LIBPQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
CORVANE_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
CORVANE_LIBPQ(unsigned char*, PQunescapeBytea, (const unsigned char* text, size_t* length),
              (text, length))
