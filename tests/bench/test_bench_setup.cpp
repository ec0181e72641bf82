// The benchmarks' set-up does what their names say: each search case's condition, set as the
// benchmark sets it, narrows the list, and still does when the dialog already holds the
// values from an earlier search (a box ticks itself only when its value changes).
#include <gtest/gtest.h>

#include <memory>

#include "apps/db/seed.h"
#include "bench/search_setup.h"
#include "search/fmsearch.h"
#include "support/data_rules.h"

using namespace corvane;
using bench::Search;

namespace {

class BenchSearchSetup : public test::DataRulesOnEngines {
  protected:
    void SetUp() override {
        DataRulesOnEngines::SetUp();
        seed::bulkFill(demo().adminTarget(),
                       30);  // input in June 2024, S101's on 26HF-E0001, F0001
        signOn({});
        open();
        form = std::make_unique<TfmSearch>(&dm);
    }
    int listed(Search kind) {
        bench::setSearchCondition(*form, kind);
        form->Button1Click();
        return dm.qrOrderList.recordCount();
    }
    std::unique_ptr<TfmSearch> form;
};

TEST_P(BenchSearchSetup, EachConditionNarrowsTheListEvenWhenItsValuesAreAlreadyThere) {
    const int all = listed(Search::NoCondition);
    ASSERT_GT(all, 30);
    for (const auto& [kind, why] :
         {std::pair{Search::Month, "month"}, std::pair{Search::ExportNumber, "export number"},
          std::pair{Search::Supplier, "supplier"}}) {
        const int first = listed(kind);
        EXPECT_GT(first, 0) << why;
        EXPECT_LT(first, all) << why;
        // The same values again after a search without conditions: they must be ticked anew.
        EXPECT_EQ(listed(Search::NoCondition), all) << why;
        EXPECT_EQ(listed(kind), first) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BenchSearchSetup, test::bothEngines());

}  // namespace
