#include <gtest/gtest.h>

#include <QString>
#include <limits>

#include "print/upper_amount.h"

using corvane::print::fUpperAmount;

namespace {

struct Case {
    double amount;
    const char* text;
    const char* why;
};

const Case kCases[] = {
    {0.05, "伍分", "below one yuan the text starts with its first digit"},
    {0.5, "伍角整", "no fen: closed with 整"},
    {1.05, "壹元零伍分", "a gap before the fen is written after a digit"},
    {101, "壹佰零壹元整", "one 零 for the gap between two digits"},
    {10001, "壹万零壹元整", "万 clears the owed zero, the gap after it owes one"},
    {100010, "壹拾万零壹拾元整", "tens always carry a digit word"},
    {1000000, "壹佰万元整", "a run of zeros up to 元 writes no 零"},
    {10000500, "壹仟万零伍佰元整", "a gap within the yuan group"},
    {10005000, "壹仟万伍仟元整", "no 零 directly behind 万"},
    {100.50, "壹佰元伍角整", "no 零 directly behind 元"},
    {10.50, "壹拾元伍角整", "整 after jiao when the fen are zero"},
    {10, "壹拾元整", "no bare 拾 at the start"},
    {12345678.9, "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角整", "every position written"},
    {21474836.47, "贰仟壹佰肆拾柒万肆仟捌佰叁拾陆元肆角柒分", "the 32-bit limit"},
    {0.125, "壹角贰分", "half a fen goes to the even fen (down)"},
    {0.375, "叁角捌分", "half a fen goes to the even fen (up)"},
    {0, "整", "zero is 整 alone"},
    {21474836.48, "贰仟壹佰肆拾柒万肆仟捌佰叁拾陆元肆角捌分", "past 32 bits: worked in 64-bit fen"},
    {100000001, "壹亿零壹元整", "an empty 万 group is a gap, not 万"},
    {123456789012.34, "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元叁角肆分",
     "the full 亿 group"},
    {100000000, "壹亿元整", "亿 then 元 with nothing between"},
    {100010000, "壹亿零壹万元整", "a gap in the 万 group before its digit"},
    {999999999999.99, "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分",
     "the largest amount the 亿 group writes"},
    {-1.05, "负壹元零伍分", "a negative amount is 负 and the wording of its value"},
    {-0.001, "整", "a negative amount that rounds to no fen is zero"},
    {1000000000000.0, "1000000000000.00", "beyond the 亿 group the figures print"},
    {-1e15, "-1000000000000000.00", "also for a negative amount"},
};

}  // namespace

TEST(PrintUpperAmount, WritesEachAmountInCapitalFigures) {
    for (const Case& c : kCases)
        EXPECT_EQ(fUpperAmount(c.amount), QString::fromUtf8(c.text))
            << "amount " << qPrintable(QString::number(c.amount, 'f', 4)) << ": " << c.why;
}

TEST(PrintUpperAmount, NotANumberPrintsFiguresInsteadOfWords) {
    EXPECT_FALSE(fUpperAmount(std::numeric_limits<double>::quiet_NaN()).contains(u'整'));
    EXPECT_FALSE(fUpperAmount(std::numeric_limits<double>::infinity()).contains(u'整'));
}
