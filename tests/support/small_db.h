#pragma once
#include <QString>
#include <QStringList>

namespace corvane::test {

// Writes a file database "ctr" in folder from the statements, each of which must succeed
// (a failing one is reported with the engine's message). Answers whether all did.
[[nodiscard]] bool makeSmallDb(const QString& folder, const QStringList& statements);

// The connection parameters that open that database the way the module names one.
QStringList smallDbParams(const QString& folder, const QString& mode = "READ/WRITE");

}  // namespace corvane::test
