// What a save does to a standing finance check: it stays while the checked total and the
// supplier are what the checker saw, and goes when either moved.
#include <gtest/gtest.h>

#include "data/finance_check.h"

using namespace corvane;

namespace {

// One save: the total and supplier recorded when the finance check was made, set against those
// being saved, and whether the check is expected to go.
struct Case {
    const char* why;
    std::optional<double> signedTotal;
    double total;
    const char* signedSupplier;
    const char* supplier;
    bool withdrawn;
};

// The rows pin the tolerance. A gap of 0.00003 at 12.3456 keeps the check, while 0.0001 there
// withdraws it, and so does 0.01 on 98980. Binary noise such as 0.1 + 0.2 against 0.3 is ignored.
const Case kCases[] = {
    {"saved unchanged: the check stays", 98980.0, 98980.0, "F0001", "F0001", false},
    {"lines or notes changed, total the same: the check stays", 1000.0, 1000.0, "F0001", "F0001",
     false},
    {"the lines add up to the checked total again through binary noise", 0.1 + 0.2, 0.3, "F0001",
     "F0001", false},
    {"below the fourth decimal a money column keeps: unchanged", 12.34561, 12.34564, "F0001",
     "F0001", false},
    {"one fen more", 98980.0, 98980.01, "F0001", "F0001", true},
    {"one fen less", 98980.0, 98979.99, "F0001", "F0001", true},
    {"at the fourth decimal", 12.3456, 12.3457, "F0001", "F0001", true},
    {"another supplier", 98980.0, 98980.0, "F0001", "F0005", true},
    {"the checked total never recorded", std::nullopt, 98980.0, "F0001", "F0001", true},
    {"a total of zero checked and still zero", 0.0, 0.0, "F0001", "F0001", false},
    {"negative totals compare alike", -5.5, -5.5, "F0001", "F0001", false},
};

// A missing signed total always withdraws the check. An equal total withdraws it too when the
// supplier differs.
TEST(FinanceCheck, ASaveWithdrawsItOnlyWhenTheCheckedTotalOrTheSupplierMoved) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        FinanceCheckAtSave at;
        at.signedTotal = c.signedTotal;
        at.total = c.total;
        at.signedSupplier = QString::fromUtf8(c.signedSupplier);
        at.supplier = QString::fromUtf8(c.supplier);
        EXPECT_EQ(saveWithdrawsFinanceCheck(at), c.withdrawn);
    }
}

}  // namespace
