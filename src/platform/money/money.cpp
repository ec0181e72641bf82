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
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    QString digits = QString::number(magnitude);
    if (digits.size() <= decimals) digits = digits.rightJustified(decimals + 1, u'0');
    QString out = digits.left(digits.size() - decimals);
    if (grouping)
        for (qsizetype i = out.size() - 3; i > 0; i -= 3) out.insert(i, u',');
    if (decimals > 0) out += u'.' + digits.right(decimals);
    if (units < 0) out.prepend(u'-');
    return out;
}

}  // namespace corvane::money
