#include "platform/money/money.h"

#include <cmath>

namespace corvane::money {

namespace {

constexpr qint64 kPowers[] = {1, 10, 100, 1000, 10000};
// Below 2^63 with room for the half added when rounding.
constexpr double kLargestStored = 9.0e18;

}  // namespace

std::optional<qint64> stored(double amount) {
    // A tie of the product goes away from zero, as the data module's qRound64 takes it.
    const double scaled = std::round(amount * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) > kLargestStored) return std::nullopt;
    return qint64(scaled);
}

qint64 roundStored(qint64 tenThousandths, int decimals) {
    const qint64 step = kPowers[kStoredDecimals - qBound(0, decimals, kStoredDecimals)];
    const quint64 magnitude =
        tenThousandths < 0 ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    const qint64 rounded = qint64((magnitude + quint64(step / 2)) / quint64(step));
    return tenThousandths < 0 ? -rounded : rounded;
}

std::optional<qint64> fen(double amount) {
    const std::optional<qint64> s = stored(amount);
    if (!s) return std::nullopt;
    return roundStored(*s, 2);
}

QString figures(qint64 units, int decimals, bool grouping) {
    decimals = qBound(0, decimals, kStoredDecimals);
    quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    // Written backwards into a buffer, then made a string once: the summaries and reports
    // write thousands of these.
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0) *--p = '.';
    int digits = 0;
    do {
        if (grouping && digits > 0 && digits % 3 == 0) *--p = ',';
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude > 0);
    if (units < 0) *--p = '-';
    return QString::fromLatin1(p, end - p);
}

}  // namespace corvane::money
