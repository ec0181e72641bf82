#pragma once
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

#include "state/host_record.h"

namespace corvane {
class DataModule;
struct ControlState;
}  // namespace corvane
namespace corvane::db {
class Connection;
}

namespace corvane::host {

// The module's fixed name, shown by the server beside each of its connections.
inline constexpr const char* kApplicationName = "Corvane";

enum class ConnectionRole { Ord, OrdPub, MisKer };

// The NAME=VALUE lines of one connection, in the order the client layer has always been
// given them. now supplies {hhmm} of the kernel connection's host tag.
QStringList connectionParams(ConnectionRole role, const state::HostRecord& record, int viewHistory,
                             const QTime& now = QTime::currentTime());

// Supplier list pattern of a scope: "%" for the company, department or salesman's department
// followed by "%", empty for anything else.
QString supplierPattern(const state::HostRecord& record);

// The start steps, in the order prBtStartDll runs them. Each throws db::DbError with the
// server's message when a connection or statement fails.
void prInitialDateFormat();
void prInitialDatabase(DataModule& dm);
void prOpenDictionary(DataModule& dm);
void prOpenDatabase(DataModule& dm);
// The first check of prOpenDatabase: a contract library older than the module's schema (no
// lock, no fingerprints) throws db::DbError telling to run corvane-db upgrade on server.
void requireUpgradedLibrary(db::Connection& conn, const QString& server);
// The start of the library, one step after the other as the module runs them at every start
// and restart: the date names, the three connections, the dictionary, the contract library
// with its key list and the contract it shows, the control state (decided, kept in the run
// state and handed to show, the window's), then the rules of the contract shown. Throws like
// its steps.
void openLibrary(DataModule& dm, const std::function<void(const ControlState&)>& show = {});
// The start of a contract's report with no window: the date names, the three connections,
// only the lists the report and the contract's rules read, the contract library with its key
// list (the user's scope) and its first contract. Throws like the start's steps.
void openForReport(DataModule& dm);
// Closes the library (lines, headers, key list) and disconnects dbOrd.
void prCloseDatabase(DataModule& dm);

}  // namespace corvane::host
