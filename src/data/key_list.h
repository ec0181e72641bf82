#pragma once
#include <QString>

#include "platform/db/keylist.h"

namespace corvane {

// Row of the first contract in the key list whose number, without its blanks, begins with
// text (also without blanks); exact and case-sensitive. -1 when none does, when text is
// blank or when the list is empty or closed. The list does not move.
int findKeyPrefix(const db::KeyList& keyList, const QString& text);

}  // namespace corvane
