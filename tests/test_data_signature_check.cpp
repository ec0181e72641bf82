// What the window says of the standing signatures against their fingerprints, and the code a
// signed contract prints.
#include <gtest/gtest.h>

#include "data/signature_check.h"

using namespace corvane;

TEST(SignatureWarningTable, SaysWhichSignaturesTheStoredContentNoLongerMatches) {
    // The two manager signatures differ only in the last flag, and only the one with it false is
    // reported as changed.
    const StandingSignature managerOk{"depart_manager", "M001", true, true};
    const StandingSignature managerBroken{"depart_manager", "M001", true, false};
    const StandingSignature checkerBroken{"checker", "F001", true, false};
    // With its third flag false this signature is the case the table treats as signed before
    // fingerprints were recorded.
    const StandingSignature generalOld{"general_manager", "G001", false, false};
    const struct {
        const char* why;
        QList<StandingSignature> signatures;
        // A default-built warning, as in the first two cases, means nothing is shown; the flag is
        // true exactly when the text starts with the warning.
        SignatureWarning expected;
    } cases[] = {
        {"no signature, nothing to say", {}, {}},
        {"every signature still covers the content", {managerOk}, {}},
        {"one signature broken: red, named",
         {managerBroken},
         {QStringLiteral("警告：合同内容在签字后已被改动，与经理签字时不符！"), true}},
        {"two broken, in the order of the levels",
         {managerBroken, checkerBroken},
         {QStringLiteral("警告：合同内容在签字后已被改动，与经理签字、财务审核时不符！"), true}},
        {"a signature from before fingerprints: a quiet note",
         {managerOk, generalOld},
         {QStringLiteral("总经理签字早于内容指纹记录，无法核对"), false}},
        {"a broken one outweighs an unrecorded one",
         {generalOld, checkerBroken},
         {QStringLiteral("警告：合同内容在签字后已被改动，与财务审核时不符！"), true}},
    };
    // The case's reason is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(signatureWarning(c.signatures), c.expected) << c.why;
}

TEST(VerificationCodeTable, HeadOfTheFingerprintInGroupsOfFour) {
    // The first twelve characters, 3fa4c2d19b0e, are uppercased and split into three groups of
    // four; the trailing 77aa51 is dropped.
    EXPECT_EQ(verificationCode(QStringLiteral("3fa4c2d19b0e77aa51")),
              QStringLiteral("3FA4-C2D1-9B0E"));
    EXPECT_EQ(verificationCode(QString()), QString()) << "no fingerprint, no code";
    EXPECT_EQ(verificationCode(QStringLiteral("abc")), QString()) << "too short to mean anything";
}
