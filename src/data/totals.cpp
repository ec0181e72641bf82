// The three totals of a contract, computed from its lines each time the header is saved.
#include "data/totals.h"

#include <cmath>

namespace corvane {

namespace {

// A null or invalid value counts as 0, so a blank quantity, price or rate adds nothing to the
// totals.
double number(const QVariant& v) {
    return v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
}

}  // namespace

// "Y", "y" and "Y   " are per-unit. " Y", "YN" and an empty value are not.
bool isPerUnit(const QString& isPrintQuantity) {
    if (isPrintQuantity.isEmpty()) return false;
    const QChar first = isPrintQuantity.at(0);
    if (first != QLatin1Char('Y') && first != QLatin1Char('y')) return false;
    for (qsizetype i = 1; i < isPrintQuantity.size(); ++i)
        if (isPrintQuantity.at(i) != QLatin1Char(' ')) return false;
    return true;
}

TotalsLine::TotalsLine(const QVariant& quantity, const QVariant& price,
                       const QVariant& drawbackRate, const QVariant& isPrintQuantity)
    : quantity(number(quantity)),
      price(number(price)),
      drawbackRate(number(drawbackRate)),
      perUnit(isPerUnit(isPrintQuantity.toString())) {}

double lineAmount(const TotalsLine& line) {
    return line.perUnit ? line.quantity * line.price : line.price;
}

// Unlike TotalsLine, a null quantity or price stays null here instead of counting as 0, so such a
// line is stored without an amount.
QVariant storedLineAmount(const QVariant& quantity, const QVariant& price,
                          const QString& isPrintQuantity) {
    if (quantity.isNull() || !quantity.isValid() || price.isNull() || !price.isValid())
        return QVariant();
    return isPerUnit(isPrintQuantity) ? quantity.toDouble() * price.toDouble() : price.toDouble();
}

// Both values are trimmed first, so "B " counts as B. Every other trade method, including an empty
// one, earns unless IsDrawback is N.
bool earnsDrawback(const QString& tradeMethod, const QString& isDrawback) {
    return tradeMethod.trimmed() != QLatin1String("B") &&
           isDrawback.trimmed() != QLatin1String("N");
}

LineCost lineCost(const TotalsLine& line, double incrTaxRate, bool earns) {
    const double amount = lineAmount(line);
    // In this order, unrounded: rate x amount / factor / 100.
    const double drawback = earns ? line.drawbackRate * amount / incrTaxRate / 100.0 : 0.0;
    return {drawback, amount - drawback};
}

// The totals are checked in the fixed order quantity, amount, drawback, and only the first one
// past range is named.
QString totalPastRange(const Totals& totals) {
    if (!std::isfinite(totals.quantity)) return QStringLiteral("合计数量");
    if (!std::isfinite(totals.amount)) return QStringLiteral("合计金额");
    if (!std::isfinite(totals.drawback)) return QStringLiteral("合计退税额");
    return {};
}

// An empty list asks for no rate, sets out to all zeros and answers true.
bool computeTotals(const QList<TotalsLine>& lines, const std::function<double()>& incrTaxRate,
                   const QString& tradeMethod, const QString& isDrawback, Totals& out) {
    const bool earns = earnsDrawback(tradeMethod, isDrawback);
    Totals sum;
    for (const TotalsLine& line : lines) {
        sum.quantity += line.quantity;
        sum.amount += lineAmount(line);
        // The rate is asked before the drawback is figured, even when the contract earns none, so
        // a 0 rate stops the sum either way.
        const double rate = incrTaxRate();
        if (rate == 0.0) return false;
        sum.drawback += lineCost(line, rate, earns).drawback;
    }
    out = sum;
    return true;
}

}  // namespace corvane
