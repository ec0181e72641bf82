#pragma once
#include <QString>

#include "state/host_record.h"

namespace corvane::state {

// Rights are 6-character codes found anywhere in the rights text: plain, case-sensitive
// substring search. A record is passed whole, as the options dialog tests a changed copy.

// May the user work on the record's scope with its operation type?
bool fcAccessRight(const HostRecord& record);
// May the user sign as department manager in the record's scope?
bool fcSignRight(const HostRecord& record);
// Finance check, general manager and chairman rights of the running module's user.
bool fcIsChecker();
// The finance-check right of the record's user.
bool fcIsChecker(const HostRecord& record);
bool fcIsGeneralManager();
bool fcIsChairman();

}  // namespace corvane::state
