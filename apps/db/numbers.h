#pragma once
#include <QList>
#include <optional>

#include "ledger.h"
#include "seed.h"

// The number ledger's reading of a library, and the release of reservations left behind.
namespace corvane::seed {

// Every record of the numbers of both contract libraries, those of one year's period group
// only when a year is given. Throws DbError when a library is older than this version (it
// keeps no release records) or the year has no period group.
ledger::Records readNumberRecords(const Target& t, std::optional<int> year);

// The server's clock, as the reservations' times are read.
QDateTime serverClock(const Target& t);

// Gives the reservations back as the module does when a new contract is abandoned: each with
// its release record (unless a contract holds the number), a library in one transaction.
// Answers how many reservations went.
int releaseReservations(const Target& t, const QList<ledger::Reservation>& reservations);

}  // namespace corvane::seed
