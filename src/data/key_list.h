#pragma once
#include <QString>

#include "platform/db/key_list.h"

namespace corvane {

namespace db {
class Connection;
}

// Row of the first contract in the key list whose number, without its blanks, begins with
// text (also without blanks); exact and case-sensitive. -1 when none does, when text is
// blank or when the list is empty or closed. The list does not move. A list read a page at
// a time is searched in the rows held from its first on, then by a seek in the engine.
int findKeyPrefix(const db::KeyList& keyList, const QString& text);

// The key list's statements for reading it a page at a time, from the catalog's fragments
// with the list's from and scope clauses as the start chose them.
db::KeyListPages keyListPages(db::Connection& conn, const QString& from, const QString& where);

}  // namespace corvane
