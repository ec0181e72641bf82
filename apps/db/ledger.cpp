#include "ledger.h"

namespace corvane::ledger {

QString DrawnNumber::key() const {
    return {};
}

std::optional<DrawnNumber> parseNumber(const QString&) {
    return std::nullopt;
}

int groupYear(const QString&) {
    return 0;
}

Ledger buildLedger(const Records&) {
    return {};
}

QList<Reservation> staleReservations(const QList<Reservation>&, const QDateTime&) {
    return {};
}

QString ledgerText(const Ledger&) {
    return {};
}

QString describe(const Reservation&) {
    return {};
}

}  // namespace corvane::ledger
