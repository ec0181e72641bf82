// The library a scope opens, through the start steps, on each engine: exactly the key
// list, supplier list and export contract list the scope allows.
#include <gtest/gtest.h>

#include "data/data_module.h"
#include "host/startup.h"
#include "platform/db/gbk.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// Collects one column over every row of the query, in row order, with trailing blanks cut by
// gbk::rtrim. Fixed-width codes then compare equal to the plain strings below, and the expected
// lists check the order as well.
QStringList column(db::Query& q, const QString& name) {
    QStringList out;
    const int f = q.fieldIndex(name);
    for (int r = 0; r < q.recordCount(); ++r) out << gbk::rtrim(q.rowValue(r, f).toString());
    return out;
}

// Runs over both engines. TearDown closes the data module's databases before the base class tears
// down its own part.
class LibraryScope : public test::DataRulesOnEngines {
  protected:
    void TearDown() override {
        prCloseDatabase(dm);
        DataRulesOnEngines::TearDown();
    }

    // Signs on with no rights and the given scope, scope code and sales department, then opens the
    // library again. Closing an open dbOrd first lets one test start several scopes in a row, each
    // opening running the start steps afresh.
    void start(const QString& scope, const QString& scopeCode, const QString& salerDepart) {
        signOn({.rights = QString(),
                .scope = scope,
                .scopeCode = scopeCode,
                .salerDepart = salerDepart});
        if (dm.dbOrd.isOpen()) prCloseDatabase(dm);
        open();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, LibraryScope, test::bothEngines());

// These are all thirteen demo contracts in the order the key list returns them. Because the lists
// are compared in order, a change in the list's sort fails the tests.
const QStringList kAllContracts = {
    "PS201E26000007", "PS102D26000008", "PS101E26000004", "PS101J26000003", "PS101E26000002",
    "PS101E26000001", "PS201J25000013", "PS101E25000012", "PS101E25000011", "PS101E25000010",
    "PS201E10000002", "PS101E9000006",  "PS101E9000005"};

// Each case gives a scope letter, its code and a sales department, and the exact contracts,
// suppliers and export numbers that must be listed. For example, "D" with "02xx" keeps the three
// PS201 contracts, and "S" with "S201" lists the same three. "S" with "S102" keeps only
// PS102D26000008.
TEST_P(LibraryScope, EachScopeOpensExactlyItsContractsSuppliersAndExportContracts) {
    const struct {
        const char* scope;
        const char* scopeCode;
        const char* salerDepart;
        QStringList contracts, suppliers, exports;
    } cases[] = {
        {"C",
         "",
         "01",
         kAllContracts,
         {"F0001", "F0002", "F0003", "F0004", "F0005", "F0006"},
         {"26HG-E0016", "26HG-E0006", "26HF-D0005", "26HF-J0015", "26HF-J0002", "26HF-E0014",
          "26HF-E0001", "25HG-J0007", "25HF-E0003", "10HG-E0008", "09HF-E0004"}},
        {"D",
         "02xx",
         "01",
         {"PS201E26000007", "PS201J25000013", "PS201E10000002"},
         {"F0003", "F0004", "F0005", "F0006"},
         {"26HG-E0016", "26HG-E0006", "25HG-J0007", "10HG-E0008"}},
        {"S",
         "S102",
         "01",
         {"PS102D26000008"},
         {"F0001", "F0002", "F0004", "F0005"},
         {"26HF-D0005"}},
        {"S",
         "S201",
         "02",
         {"PS201E26000007", "PS201J25000013", "PS201E10000002"},
         {"F0003", "F0004", "F0005", "F0006"},
         {"26HG-E0016", "26HG-E0006", "25HG-J0007", "10HG-E0008"}},
    };
    // start closes and reopens the library for each case, and every letter here is a known scope.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + c.scopeCode);
        start(c.scope, c.scopeCode, c.salerDepart);
        EXPECT_EQ(column(dm.qrKey, "orderno"), c.contracts);
        EXPECT_EQ(column(dm.qrFactory, "code"), c.suppliers);
        EXPECT_EQ(column(dm.QrSourceNo, "numc"), c.exports);
    }
}

// An unknown letter keeps whatever clause the previous opening set. On the first opening there is
// none, so "X" lists all thirteen contracts and all eleven export numbers. Only F0004 and F0005
// come back as suppliers.
TEST_P(LibraryScope, UnknownScopeKeepsThePreviousClauseAndOffersOnlyOpenSuppliers) {
    // At the first opening there is no clause yet: the whole library is listed (such a
    // letter passes the access test only with a company-wide right).
    start("X", "S101", "01");
    EXPECT_EQ(column(dm.qrKey, "orderno"), kAllContracts);
    EXPECT_EQ(column(dm.QrSourceNo, "numc").size(), 11);
    EXPECT_EQ(column(dm.qrFactory, "code"), (QStringList{"F0004", "F0005"}));

    // This opening sets the "D" clause, and the unknown "?" that follows keeps it. The list is
    // therefore the three PS201 contracts, not those of S101.
    start("D", "02", "02");
    start("?", "S101", "01");
    EXPECT_EQ(column(dm.qrKey, "orderno"),
              (QStringList{"PS201E26000007", "PS201J25000013", "PS201E10000002"}));
    EXPECT_EQ(column(dm.QrSourceNo, "numc"),
              (QStringList{"26HG-E0016", "26HG-E0006", "25HG-J0007", "10HG-E0008"}));
    EXPECT_EQ(column(dm.qrFactory, "code"), (QStringList{"F0004", "F0005"}));
}

}  // namespace
