#pragma once
#include <QString>
#include <optional>

namespace corvane {

// The header as a save finds it, for a finance check given earlier.
struct FinanceCheckAtSave {
    std::optional<double> signedTotal;  // total_amount_sign; none when it was never recorded
    double total = 0;                   // total_amount as the save stores it
    QString signedSupplier;             // supplier_sign
    QString supplier;
};

// Whether a save withdraws the standing finance check: the checked total or the supplier
// moved. Totals compare at the four decimals a money column keeps, so a total the lines add up
// to again is unchanged on every engine, and a change of one fen is a change.
bool saveWithdrawsFinanceCheck(const FinanceCheckAtSave& at);

}  // namespace corvane
