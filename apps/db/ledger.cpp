/*
 * Builds a ledger of drawn purchase contract numbers from stored contracts, reservations, releases
 * and serial marks, grouped by period group, and renders it as text. parseNumber splits a number
 * into prefix, group and serial. buildLedger merges all records of one number into one entry: a
 * contract outranks a reservation, which outranks a release. It also fills each unaccounted serial
 * up to the group's highest as a missing range. ledgerText prints each group's entries and counts
 * in year order, and staleReservations and describe report on reservations separately.
 */
#include "ledger.h"

#include <QMap>
#include <algorithm>

namespace corvane::ledger {

namespace {

constexpr int kSerialDigits = 6;

bool allDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Whether text is a period group the numbering writes: "3" to "9", "00" to "02", "10" to
// "29", or a capital letter and a digit.
bool isGroup(const QString& g) {
    if (g.size() == 1) return g.at(0) >= u'3' && g.at(0) <= u'9';
    // The second character must be an ASCII digit, since isDigit alone would also accept other
    // Unicode digits.
    if (g.size() != 2 || !g.at(1).isDigit() || g.at(1).unicode() > 127) return false;
    const QChar first = g.at(0);
    if (first >= u'A' && first <= u'Z') return true;
    // Only two-digit groups 00 to 02 and 10 to 29 pass here; 3 to 9 are written as one character.
    return (first == u'0' && g.at(1) <= u'2') || first == u'1' || first == u'2';
}

QString stamp(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("?");
}

// Several names give, for example, "current and history libraries". One name gives "current
// library".
QString libraryWords(const QStringList& libraries) {
    if (libraries.size() > 1) return libraries.join(QStringLiteral(" and ")) + " libraries";
    return libraries.value(0) + QStringLiteral(" library");
}

// The group followed by the zero-padded serial: 26 and 7 give 26000007.
QString serialText(const QString& group, int serial) {
    return group + QStringLiteral("%1").arg(serial, kSerialDigits, 10, QLatin1Char('0'));
}

QString describeRelease(const Release& r) {
    QString text = QStringLiteral("by %1 (%2), drawn %3, released %4")
                       .arg(r.host.isEmpty() ? QStringLiteral("?") : r.host,
                            r.userCode.isEmpty() ? QStringLiteral("?") : r.userCode,
                            stamp(r.issued), stamp(r.released));
    // The current library goes unmentioned; any other library is named.
    if (r.library != QLatin1String("current"))
        text += QStringLiteral(" (%1 library)").arg(r.library);
    return text;
}

}  // namespace

// The number without its kind letter at index 5: PS101E26000001 gives PS10126000001.
QString DrawnNumber::key() const {
    return prefix + serialText(group, serial);
}

std::optional<DrawnNumber> parseNumber(const QString& orderno) {
    QString s = orderno;
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    if (s.size() < 7) return std::nullopt;
    // The group is one character only from "3" to "9" (2003 to 2009), as the key list reads it.
    const QChar first = s.at(6);
    // PS101E9000005 has 9 at index 6, so its group is 9 and its serial 000005. PS101E26000001 has
    // 2 there, so its group is 26 and its serial 000001.
    const int groupLength = first >= u'3' && first <= u'9' ? 1 : 2;
    const QString group = s.mid(6, groupLength);
    const QString serial = s.mid(6 + groupLength);
    // What follows the group must be exactly six digits. Anything else counts as not drawn.
    if (!isGroup(group) || serial.size() != kSerialDigits || !allDigits(serial))
        return std::nullopt;
    return DrawnNumber{s.left(5), group, serial.toInt()};
}

int groupYear(const QString& group) {
    if (!isGroup(group)) return 0;
    if (group.size() == 1) return 2000 + group.toInt();
    const QChar first = group.at(0);
    if (first.isDigit()) return 2000 + group.toInt();
    // Letter groups count on from 2030 in tens: A0 is 2030 and B3 is 2043.
    return 2030 + (first.unicode() - u'A') * 10 + group.at(1).digitValue();
}

Ledger buildLedger(const Records& records) {
    Ledger out;
    // Each number by its group, then by serial and number without its 6th character.
    QMap<QString, QMap<QPair<int, QString>, Entry>> numbers;
    // Highest serial per group, from every record kind and from serial marks. Gaps are counted up
    // to it.
    QMap<QString, int> highest;
    auto entryFor = [&](const QString& orderno) -> Entry* {
        const std::optional<DrawnNumber> n = parseNumber(orderno);
        if (!n) return nullptr;
        highest[n->group] = std::max(highest.value(n->group), n->serial);
        // An entry is created on first sight and shared by every record with the same key, so a
        // contract, its reservation and its release meet in one entry.
        Entry& e = numbers[n->group][{n->serial, n->key()}];
        e.serial = e.lastSerial = n->serial;
        return &e;
    };
    for (const ContractRecord& c : records.contracts) {
        Entry* e = entryFor(c.orderno);
        if (!e) {
            ++out.notDrawnForm;
            continue;
        }
        // Shown as the contract stores it, with its export contract's letter.
        e->state = State::Used;
        e->number = c.orderno.trimmed();
        // A contract seen in several libraries is listed once, with each library named once.
        if (!e->libraries.contains(c.library)) e->libraries << c.library;
    }
    for (const Reservation& r : records.reservations) {
        Entry* e = entryFor(r.orderno);
        if (!e) continue;
        // The reservation is kept even on a used number, where ledgerText prints it as still
        // reserved.
        e->reservation = r;
        if (e->state == State::Used) continue;
        e->state = State::Reserved;
        e->number = r.orderno.trimmed();
    }
    for (const Release& r : records.releases) {
        Entry* e = entryFor(r.orderno);
        if (!e) continue;
        // Of several releases, the one with the latest released time is kept.
        if (!e->release || e->release->released < r.released) e->release = r;
        if (e->state == State::Used || e->state == State::Reserved) continue;
        e->state = State::Released;
        e->number = r.orderno.trimmed();
    }
    for (const SerialMark& m : records.serials)
        if (isGroup(m.group)) highest[m.group] = std::max(highest.value(m.group), m.serial);

    for (auto g = highest.constBegin(); g != highest.constEnd(); ++g) {
        Group group;
        group.group = g.key();
        group.year = groupYear(g.key());
        const QMap<QPair<int, QString>, Entry> known = numbers.value(g.key());
        int next = 1;  // the first serial not yet accounted for
        auto missingUpTo = [&](int last) {
            if (last < next) return;
            Entry gap;
            gap.serial = next;
            gap.lastSerial = last;
            group.entries << gap;
            group.missing += last - next + 1;
        };
        // Entries come in serial order, and the gap before each becomes one missing range. Serials
        // 1, 2, 5 with highest 7 give 1, 2, missing 3-4, 5, missing 6-7, so 4 are missing. Two
        // keys sharing a serial leave no gap between them, since next is already past that serial.
        for (const Entry& e : known) {
            missingUpTo(e.serial - 1);
            next = std::max(next, e.serial + 1);
            group.entries << e;
            switch (e.state) {
                case State::Used:
                    ++group.used;
                    break;
                case State::Reserved:
                    ++group.reserved;
                    break;
                case State::Released:
                    ++group.released;
                    break;
                case State::Missing:
                    break;
            }
        }
        missingUpTo(g.value());
        out.groups << group;
    }
    // The map orders groups as text, putting 10 before 9, so sorting by year puts 2009 first.
    std::stable_sort(out.groups.begin(), out.groups.end(),
                     [](const Group& a, const Group& b) { return a.year < b.year; });
    return out;
}

QList<Reservation> staleReservations(const QList<Reservation>& reservations, const QDateTime& now) {
    QList<Reservation> stale;
    // A reservation is stale when it was issued earlier than one day before now. One with no valid
    // issue time never counts.
    const QDateTime dayBefore = now.addDays(-1);
    for (const Reservation& r : reservations)
        if (r.issued.isValid() && r.issued < dayBefore) stale << r;
    return stale;
}

QString describe(const Reservation& r) {
    QString text =
        QStringLiteral("by %1 (%2) since %3")
            .arg(r.host.isEmpty() ? QStringLiteral("?") : r.host,
                 r.userCode.isEmpty() ? QStringLiteral("?") : r.userCode, stamp(r.issued));
    if (r.library != QLatin1String("current"))
        text += QStringLiteral(" (%1 library)").arg(r.library);
    return text;
}

QString ledgerText(const Ledger& ledger) {
    QString out;
    for (const Group& g : ledger.groups) {
        out += QStringLiteral("Period group %1 (%2)\n").arg(g.group).arg(g.year);
        for (const Entry& e : g.entries) {
            switch (e.state) {
                case State::Used:
                    out += QStringLiteral("used\t%1\t%2").arg(e.number, libraryWords(e.libraries));
                    if (e.reservation)
                        out += QStringLiteral("; still reserved ") + describe(*e.reservation);
                    break;
                case State::Reserved:
                    out +=
                        QStringLiteral("reserved\t%1\t%2").arg(e.number, describe(*e.reservation));
                    break;
                case State::Released:
                    out += QStringLiteral("released\t%1\t%2")
                               .arg(e.number, describeRelease(*e.release));
                    break;
                case State::Missing: {
                    QString serials = serialText(g.group, e.serial);
                    // A range prints both ends, such as 26000003-26000004. A single missing serial
                    // prints once.
                    if (e.lastSerial > e.serial)
                        serials += QLatin1Char('-') + serialText(g.group, e.lastSerial);
                    out += QStringLiteral("missing\t%1\tno contract, reservation or release record")
                               .arg(serials);
                    break;
                }
            }
            out += QLatin1Char('\n');
        }
        out +=
            QStringLiteral("Period group %1 (%2): %3 used, %4 reserved, %5 released, %6 missing\n")
                .arg(g.group)
                .arg(g.year)
                .arg(g.used)
                .arg(g.reserved)
                .arg(g.released)
                .arg(g.missing);
    }
    // An empty ledger says that no number has been issued.
    if (ledger.groups.isEmpty()) out += QStringLiteral("No number has been issued.\n");
    // Contract numbers that failed parseNumber are only counted here, never listed.
    if (ledger.notDrawnForm > 0)
        out += QStringLiteral(
                   "%1 contract number(s) not of the drawn form (typed by hand) are "
                   "not listed.\n")
                   .arg(ledger.notDrawnForm);
    return out;
}

}  // namespace corvane::ledger
