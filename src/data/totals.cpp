// The three totals of a contract, computed from its lines each time the header is saved.
#include "data/totals.h"

namespace corvane {

namespace {

double number(const QVariant& v) {
    return v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
}

bool perUnit(const QString& isPrintQuantity) {
    return isPrintQuantity.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

}  // namespace

double lineAmount(const TotalsLine& line) {
    return perUnit(line.isPrintQuantity) ? number(line.quantity) * number(line.price)
                                         : number(line.price);
}

QVariant storedLineAmount(const QVariant& quantity, const QVariant& price,
                          const QString& isPrintQuantity) {
    if (quantity.isNull() || !quantity.isValid() || price.isNull() || !price.isValid())
        return QVariant();
    return perUnit(isPrintQuantity) ? quantity.toDouble() * price.toDouble() : price.toDouble();
}

bool earnsDrawback(const QString& tradeMethod, const QString& isDrawback) {
    return tradeMethod.trimmed() != QLatin1String("B") &&
           isDrawback.trimmed() != QLatin1String("N");
}

bool computeTotals(const QList<TotalsLine>& lines, const std::function<double()>& incrTaxRate,
                   const QString& tradeMethod, const QString& isDrawback, Totals& out) {
    Totals sum;
    for (const TotalsLine& line : lines) {
        sum.quantity += number(line.quantity);
        const double amount = lineAmount(line);
        sum.amount += amount;
        const double rate = incrTaxRate();
        if (rate == 0.0) return false;
        // In this order, unrounded: rate x amount / factor / 100.
        sum.drawback += number(line.drawbackRate) * amount / rate / 100.0;
    }
    if (!earnsDrawback(tradeMethod, isDrawback)) sum.drawback = 0;
    out = sum;
    return true;
}

}  // namespace corvane
