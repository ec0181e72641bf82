#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The number ledger: what became of every contract number the numbering issued, read from
// the records the libraries keep (contracts, reservations, release records and the highest
// serial issued per period group). Plain functions; corvane-db reads the records and prints.
namespace corvane::ledger {

// A number as get_next_orderno_n forms it: head letter and user code (the prefix), a 6th
// character (the export contract's kind letter, "0" until it is chosen), the period group and
// a six-digit serial. The serials of a period group are one series whatever the prefix.
struct DrawnNumber {
    QString prefix;
    QString group;
    int serial = 0;
    // The number without its 6th character: what the numbering compares.
    QString key() const;
};
// The number read from its stored text (trailing blanks ignored), or nothing when it is not
// of that form (a number typed by hand, say).
std::optional<DrawnNumber> parseNumber(const QString& orderno);
// The year of a period group (the inverse of the numbering's periodGroup), 0 for no group.
int groupYear(const QString& group);

// The records, each with the library that keeps it ("current" or "history").
struct ContractRecord {
    QString orderno;
    QString library;
};
struct Reservation {
    QString orderno;
    QString library;
    QString userCode;
    QString host;      // the workstation that drew it; empty when not recorded
    QDateTime issued;  // invalid when not recorded
};
struct Release : Reservation {
    QDateTime released;
};
struct SerialMark {
    QString group;
    int serial = 0;
};
struct Records {
    QList<ContractRecord> contracts;
    QList<Reservation> reservations;
    QList<Release> releases;
    QList<SerialMark> serials;
};

enum class State { Used, Reserved, Released, Missing };

// One number of a period group, or a run of missing serials.
struct Entry {
    State state = State::Missing;
    int serial = 0;
    int lastSerial = 0;     // the run's last serial; serial itself for a number
    QString number;         // as a contract stores it, or as drawn; empty for missing serials
    QStringList libraries;  // used: the libraries whose contracts hold it
    std::optional<Reservation> reservation;  // reserved, or used and still reserved
    std::optional<Release> release;          // released
};

struct Group {
    QString group;
    int year = 0;
    QList<Entry> entries;  // by serial, then by number
    int used = 0, reserved = 0, released = 0, missing = 0;
};

struct Ledger {
    QList<Group> groups;   // in the order of their years
    int notDrawnForm = 0;  // contract numbers of no period group and serial
};

// Each number takes its strongest record: a contract (in either library) over a reservation
// over a release record. Serials from 1 to the highest a record or the counter shows that
// have no record at all are missing.
Ledger buildLedger(const Records& records);

// The reservations drawn more than a day before now (those without a time are kept: their
// age is unknown).
QList<Reservation> staleReservations(const QList<Reservation>& reservations, const QDateTime& now);

// The ledger as corvane-db prints it: per period group a heading, one tab-separated line per
// number or run of missing serials (state, number, what the records say) and a count per
// state.
QString ledgerText(const Ledger& ledger);
// One reservation as the ledger and the release of stale ones print it.
QString describe(const Reservation& r);

}  // namespace corvane::ledger
