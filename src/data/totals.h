#pragma once
#include <QString>
#include <QVariant>
#include <functional>

namespace corvane {

// One goods line as the totals see it; a null number counts as 0.
struct TotalsLine {
    double quantity = 0;
    double price = 0;
    double drawbackRate = 0;  // percent
    bool perUnit = false;     // IsPrint_quantity "Y" in any case: amount = quantity x price

    TotalsLine() = default;
    TotalsLine(const QVariant& quantity, const QVariant& price, const QVariant& drawbackRate,
               const QVariant& isPrintQuantity);
};

// Whether an IsPrint_quantity value makes a per-unit line: "Y" in any case, blanks after it
// as a fixed-width column stores it.
bool isPerUnit(const QString& isPrintQuantity);

struct Totals {
    double quantity = 0;
    double amount = 0;
    double drawback = 0;
};

// The amount a line adds: quantity x price for a per-unit line ("Y" in any case), the price
// itself for a lump-sum line.
double lineAmount(const TotalsLine& line);

// The amount stored on a line: null when quantity or price is null; the unrounded product
// for "Y" in any case; otherwise the price.
QVariant storedLineAmount(const QVariant& quantity, const QVariant& price,
                          const QString& isPrintQuantity);

// Whether the contract earns a drawback: not for trade method "B", nor with IsDrawback "N".
bool earnsDrawback(const QString& tradeMethod, const QString& isDrawback);

// What one line earns back and costs after it: the drawback, rate x amount / factor / 100
// unrounded in that order (0 when the contract earns none), and the amount less it. The
// totals' drawback is the sum of the lines' in their order. incrTaxRate must not be 0.
struct LineCost {
    double drawback = 0;
    double net = 0;
};
LineCost lineCost(const TotalsLine& line, double incrTaxRate, bool earns);

// The caption of the first total (合计数量, 合计金额, 合计退税额) past the largest number,
// or empty when all hold: lines that each hold may still sum past it.
QString totalPastRange(const Totals& totals);

// Sums the lines in order. incrTaxRate is asked once per line; a rate of 0 cannot be divided
// by, so the walk stops there and answers false with out untouched.
bool computeTotals(const QList<TotalsLine>& lines, const std::function<double()>& incrTaxRate,
                   const QString& tradeMethod, const QString& isDrawback, Totals& out);

}  // namespace corvane
