/*
 * Decides whether a save withdraws a finance check by comparing totals as whole ten-thousandths,
 * along with the supplier.
 */
#include "data/finance_check.h"

#include <QtGlobal>

namespace corvane {

namespace {

qint64 storedMoney(double amount) {
    // For example, 1.23456 becomes 12346.
    return qRound64(amount * 10000.0);
}

}  // namespace

bool saveWithdrawsFinanceCheck(const FinanceCheckAtSave& at) {
    if (!at.signedTotal || storedMoney(*at.signedTotal) != storedMoney(at.total)) return true;
    return at.supplier != at.signedSupplier;
}

}  // namespace corvane
