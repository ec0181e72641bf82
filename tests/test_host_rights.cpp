// The access test and the manager-signing test over a host record.
#include <gtest/gtest.h>

#include "state/host_para.h"
#include "state/rights.h"

using namespace corvane::state;

namespace {

// One case's host fields. The last four have defaults, so most cases give only rights, scope,
// scope code and operation type, and an empty moduleRights leaves rights in force.
struct Rec {
    const char* rights;
    const char* scope;
    const char* scopeCode;
    const char* op;
    const char* salerDepart = "01";
    const char* userCode = "U001";
    const char* userDepart = "01";
    const char* moduleRights = "";
};

// Fills a HostPara from the case with an empty second argument, then builds a HostRecord from a
// copy of its record.
HostRecord make(const Rec& r) {
    HostPara p;
    p.fill({.userCode = r.userCode,
            .userDepart = r.userDepart,
            .rights = r.rights,
            .moduleRights = r.moduleRights,
            .scope = r.scope,
            .scopeCode = r.scopeCode,
            .opType = r.op,
            .salerDepart = r.salerDepart},
           {});
    return HostRecord(*p.get());
}

// fcAccessRight finds six-character codes anywhere in rights, case-sensitively, and a W code also
// covers type R while an R code covers only R. ****C? passes any scope, including unknown letters.
// C needs a company code. D passes on **<scope code>D? or on ****D? when the scope code equals
// user_depart exactly. S passes on **<first two of saler_depart>D?, on ****D? when saler_depart is
// the user's department, on <first four of scope code>S?, or on ****S? when the scope code is
// user_code. Non-blank module rights replace rights first.
TEST(Rights, AccessTest) {
    const struct {
        Rec rec;
        bool allowed;
        const char* why;
    } cases[] = {
        {{"****CW", "S", "S999", "W"}, true, "company write covers any scope"},
        {{"****CW", "x", "", "W"}, true, "company write covers even an unknown scope"},
        {{"****CR", "D", "02", "R"}, true, "company query, query type"},
        {{"****CR", "D", "02", "W"}, false, "company query never writes"},
        {{"**01DW**02DW**S101SW", "C", "", "W"}, false, "whole company needs a company code"},
        {{"**01DW", "D", "01", "W"}, true, "own department write code"},
        {{"**01DW", "D", "02", "W"}, false, "another department"},
        {{"**02DR", "D", "02", "R"}, true, "department query code"},
        {{"****DW", "D", "01", "W"}, true, "user's own department"},
        {{"****DW", "D", "01", "W", "01", "U001", "01 "},
         false,
         "user_depart with a trailing blank"},
        {{"****DW", "D", "02", "W"}, false, "own-department code, other department"},
        {{"****DR", "D", "01", "R"}, true, "own department, query"},
        {{"****DR", "D", "01", "W"}, false, "own-department query code, write type"},
        {{"**02DW", "S", "S201", "W", "02"}, true, "department write code covers its salesman"},
        {{"**02DR", "S", "S201", "R", "02"}, true, "department query code covers its salesman"},
        {{"**02DW", "S", "S201", "W", "02 "}, true, "saler_depart cut to two characters"},
        {{"****DW", "S", "S101", "W", "01"}, true, "salesman of the user's department"},
        {{"****DR", "S", "S101", "R", "01"}, true, "salesman of the user's department, query"},
        {{"****DR", "S", "S201", "R", "02"}, false, "salesman of another department"},
        {{"S101SW", "S", "S101", "W", "02"}, true, "salesman write code"},
        {{"S101SR", "S", "S101", "W", "02"}, false, "salesman query code, write type"},
        {{"S101SR", "S", "S101", "R", "02"}, true, "salesman query code"},
        {{"S101SW", "S", "S1019", "W", "02"}, true, "first four characters of the scope code"},
        {{"****SR", "S", "U001", "R", "02"}, true, "the user himself, query"},
        {{"****SR", "S", "U001", "W", "02"}, false, "the user himself, query code, write type"},
        {{"****SW", "S", "U001", "W", "02"}, true, "the user himself"},
        {{"****SW", "S", "S101", "W", "02"}, false, "someone else"},
        {{"****SW", "S", "U001", "W", "02", "U0012"}, false, "user_code longer than 4"},
        {{"xx**01DWyy", "D", "01", "W"}, true, "code inside a longer run"},
        {{"****cw", "C", "", "W"}, false, "codes are case-sensitive"},
        {{"", "C", "", "R"}, false, "empty rights refuse"},
        {{"", "D", "01", "W", "01", "U001", "01", "**01DW"}, true, "module rights replace rights"},
        {{"****CW", "D", "02", "W", "01", "U001", "01", "  "},
         true,
         "blank module rights: rights stand"},
        {{"****CW", "Q", "", "W"}, true, "unknown letter passes only by company code"},
        {{"**01DW", "Q", "01", "W"}, false, "unknown letter otherwise refused"},
    };
    // Each case's reason is printed on failure, so the table doubles as the rule list.
    for (const auto& c : cases) EXPECT_EQ(fcAccessRight(make(c.rec)), c.allowed) << c.why;
}

// fcSignRight looks only for N codes, in rights alone: module rights are ignored. C needs ****CN.
// D matches **<trimmed scope code>DN or ****DN against user_depart. S matches on saler_depart as
// the access test does. The scope letter is compared whole and case-sensitively, so "D " and "s"
// fail.
TEST(Rights, ManagerSigningTest) {
    const struct {
        Rec rec;
        bool allowed;
        const char* why;
    } cases[] = {
        {{"****CN", "C", "", "R"}, true, "company signing right"},
        {{"**01DN", "C", "", "W"}, false, "whole company needs ****CN"},
        {{"**01DN", "D", "01", "W"}, true, "department code"},
        {{"**01DN", "D", " 01", "W"}, true, "scope code trimmed first"},
        {{"**01DN", "D", "02", "W"}, false, "another department"},
        {{"****DN", "D", "01", "W"}, true, "own department"},
        {{"****DN", "D", "01", "W", "01", "U001", "01 "},
         false,
         "user_depart with a trailing blank"},
        {{"**02DN", "S", "S201", "W", "02"}, true, "salesman of the department"},
        {{"**02DN", "s", "S201", "W", "02"}, false, "lower-case scope"},
        {{"****DN", "S", "S101", "W", "01"}, true, "salesman of the user's own department"},
        {{"****DN", "S", "S201", "W", "02"}, false, "salesman of another department"},
        {{"xx**01DNyy", "D", "01", "W"}, true, "code inside a longer run"},
        {{"**01DN", "D ", "01", "W"}, false, "whole scope text compared"},
        {{"", "C", "", "W", "01", "U001", "01", "****CN"}, false, "module rights are not read"},
        {{"", "D", "01", "W"}, false, "empty rights"},
    };
    for (const auto& c : cases) EXPECT_EQ(fcSignRight(make(c.rec)), c.allowed) << c.why;
}

// The fc checks read the global hostRecord, so the test swaps in its own record and restores the
// saved one. With codes embedded in a longer run, checker and chairman pass while general manager
// does not.
TEST(Rights, CheckerGeneralManagerChairman) {
    HostRecord saved = hostRecord();
    hostRecord() = make({"xx****CHyy**GMGM", "C", "", "W"});
    EXPECT_TRUE(fcIsChecker());
    EXPECT_FALSE(fcIsGeneralManager());
    EXPECT_TRUE(fcIsChairman());
    hostRecord() = saved;
}

}  // namespace
