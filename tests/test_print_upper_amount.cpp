/*
 * Checks that one money amount names the same whole number of fen in three texts: its capital
 * figures from fUpperAmount, its figures from formatNumber under the report's patterns, and the
 * window's display text. The first table pins the exact wording for each rule about zeros, units,
 * sign and rounding. The second table pins all three texts together for amounts near a half-fen
 * tie. The last test sweeps amounts held as integer ten-thousandths and parses each text back to
 * fen with fenOfFigures and fenOfWords. It compares the result with the integer rounding in
 * expectedFen.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/db/columns.h"
#include "platform/report/format.h"
#include "platform/ui/data_link.h"
#include "print/upper_amount.h"

using corvane::print::fUpperAmount;
using corvane::report::formatNumber;

namespace {

// One expected wording: the double passed in, the UTF-8 text fUpperAmount must return, and the
// rule it shows, which is printed when the row fails.
struct Case {
    double amount;
    const char* text;
    const char* why;
};

// Rows are checked one by one and are independent. Above the 亿 group, and for a negative amount
// there, the expected text is the figures with two decimals rather than words.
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
    {0.125, "壹角叁分", "half a fen goes away from zero"},
    {0.375, "叁角捌分", "half a fen goes away from zero (the even fen as well)"},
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

// The failing amount is printed with four decimals so that ties such as 0.125 and 0.375 show which
// way they were meant to round.
TEST(PrintUpperAmount, WritesEachAmountInCapitalFigures) {
    for (const Case& c : kCases)
        EXPECT_EQ(fUpperAmount(c.amount), QString::fromUtf8(c.text))
            << "amount " << qPrintable(QString::number(c.amount, 'f', 4)) << ": " << c.why;
}

// Neither value can be worded, so the check only asserts that 整 is absent. It is likewise absent
// from the figure texts the table expects above the 亿 group.
TEST(PrintUpperAmount, NotANumberPrintsFiguresInsteadOfWords) {
    EXPECT_FALSE(fUpperAmount(std::numeric_limits<double>::quiet_NaN()).contains(u'整'));
    EXPECT_FALSE(fUpperAmount(std::numeric_limits<double>::infinity()).contains(u'整'));
}

// ---- figures and capital figures of one amount ----

namespace {

// The report's pattern for the total printed beside its capital figures, and for a line.
const QString kTotalPattern = QStringLiteral("###,###,###.00");
// Same two decimals as the total's pattern but without grouping commas; fenOfFigures parses both
// patterns alike.
const QString kLinePattern = QStringLiteral("#########.00");

// What the window shows of a money field (controls, grids and the search list alike).
QString shown(double amount) {
    // A column description marked as money is enough for displayText to format the value as a
    // money field; its other members keep their defaults.
    corvane::db::ColumnInfo money;
    money.kind = corvane::db::ColumnKind::Money;
    return corvane::ui::displayText(&money, amount);
}

// The fen a text of figures names: "-1,234.57", ".13".
std::int64_t fenOfFigures(QString text) {
    // Grouping commas go first, so "1,234.57" parses as 1234.57.
    text.remove(u',');
    const bool negative = text.startsWith(u'-');
    if (negative) text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    // Both patterns and the window print exactly two decimals, so the point must stand third from
    // the end, as in ".13" (size 3, point at 0).
    EXPECT_EQ(text.size() - point, 3) << qPrintable(text);
    // An empty integer part, as in ".13", converts to 0, giving 0 * 100 + 13 = 13 fen; "-1,234.57"
    // gives 1234 * 100 + 57 = 123457, then negated.
    const std::int64_t fen = text.left(point).toLongLong() * 100 + text.mid(point + 1).toLongLong();
    return negative ? -fen : fen;
}

// The fen capital figures name, read back digit by digit and unit by unit.
std::int64_t fenOfWords(const QString& words) {
    // A character's index in this string is its digit value, with 零 at 0.
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    // total holds what 万 and 亿 have closed, group the units read inside the current four-digit
    // group, and digit the last digit not yet tied to a unit.
    std::int64_t total = 0, group = 0, digit = 0, yuan = 0, fen = 0;
    const bool negative = words.startsWith(u'负');
    // The 负 sign is read once up front and left out of the loop.
    for (QChar c : words.mid(negative ? 1 : 0)) {
        // A digit only sets digit; the unit that follows decides its weight, and 零 sets 0 so it
        // adds nothing.
        if (const qsizetype d = kDigits.indexOf(c); d >= 0) {
            digit = d;
            continue;
        }
        switch (c.unicode()) {
            case u'拾':
                group += digit * 10;
                break;
            case u'佰':
                group += digit * 100;
                break;
            case u'仟':
                group += digit * 1000;
                break;
            // A digit left with no unit before 万 is its ones place: 壹拾贰万 leaves group 10 and digit
            // 2, adding 12 * 10000 to total.
            case u'万':
                total += (group + digit) * 10'000;
                group = 0;
                break;
            // 亿 scales everything read so far: 壹仟贰佰叁拾肆亿 leaves group 1230 and digit 4, so total
            // becomes 1234 * 10^8.
            case u'亿':
                total = (total + group + digit) * 100'000'000;
                group = 0;
                break;
            // 元 closes the yuan, its trailing digit being the ones; text with no 元, such as 整
            // alone or 伍分, leaves yuan at 0.
            case u'元':
                yuan = total + group + digit;
                break;
            case u'角':
                fen += digit * 10;
                break;
            case u'分':
                fen += digit;
                break;
            case u'整':
                break;
            default:
                // Any other character fails the test. The sweep stays below 10^9 yuan, where the
                // wording has no figures.
                ADD_FAILURE() << "not a capital figure: " << qPrintable(words);
                break;
        }
        // Cleared after every unit so each digit counts once.
        digit = 0;
    }
    const std::int64_t all = yuan * 100 + fen;
    return negative ? -all : all;
}

// One amount with the text each of the three formatters must produce, and the reason it was
// chosen.
struct MoneyCase {
    double amount;
    const char* printed;  // with the total's pattern
    const char* words;
    const char* shownText;
    const char* why;
};

// Amounts whose double lies just above, just below or exactly on a half-fen tie, plus the 32-bit
// and 亿 limits.
const MoneyCase kMoneyCases[] = {
    {1.115, "1.12", "壹元壹角贰分", "1.12",
     "the binary value lies just below the tie; the stored 1.1150 does not"},
    {2.675, "2.68", "贰元陆角捌分", "2.68", "likewise below the tie in binary"},
    {1234.565, "1,234.57", "壹仟贰佰叁拾肆元伍角柒分", "1,234.57",
     "above the tie in binary, below it for half to even: both go up"},
    {0.125, ".13", "壹角叁分", "0.13", "an exact tie goes away from zero, not to the even fen"},
    {-0.125, "-.13", "负壹角叁分", "-0.13", "away from zero below zero too"},
    {0.005, ".01", "壹分", "0.01", "half a fen alone makes a fen"},
    {0.0049, ".00", "整", "0.00", "just under half a fen is none"},
    {-0.0049, ".00", "整", "0.00", "and a negative amount that rounds to none has no sign"},
    {12.3449, "12.34", "壹拾贰元叁角肆分", "12.34",
     "four decimals rounded once, not first to three"},
    {3 * 0.37165, "1.11", "壹元壹角壹分", "1.11",
     "a per-unit product counts as the four decimals a money column keeps of it (1.1149)"},
    {21474836.475, "21,474,836.48", "贰仟壹佰肆拾柒万肆仟捌佰叁拾陆元肆角捌分", "21,474,836.48",
     "past 32 bits of fen"},
    {123456789.125, "123,456,789.13", "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角叁分",
     "123,456,789.13", "the 亿 group"},
};

// The fen k ten-thousandths of a yuan make, half away from zero, in integers only.
std::int64_t expectedFen(std::int64_t k) {
    // Integers only, so no binary rounding enters: k = 1250 (0.125 yuan) gives (1250 + 50) / 100 =
    // 13; k = -49 gives -((49 + 50) / 100) = 0, matching the unsigned 整 case.
    return k >= 0 ? (k + 50) / 100 : -((-k + 50) / 100);
}

}  // namespace

TEST(PrintMoneyFigures, FiguresWordsAndWindowNameTheSameFen) {
    for (const MoneyCase& c : kMoneyCases) {
        // Attaches the row's reason to every expectation that fails inside this iteration.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(formatNumber(c.amount, kTotalPattern).toStdString(), c.printed);
        EXPECT_EQ(fUpperAmount(c.amount).toStdString(), c.words);
        EXPECT_EQ(shown(c.amount).toStdString(), c.shownText);
    }
}

TEST(PrintMoneyFigures, EveryThreeAndFourDecimalAmountPrintsOneFen) {
    // Amounts as k ten-thousandths of a yuan: every one in a few ranges, then a seeded sample
    // up to 10^9 yuan with three or four decimals, of either sign.
    std::vector<std::int64_t> counts;
    // Every amount from -5 to 5 yuan, from 1234 to 1236 yuan, and from 21474836 to 21474837 yuan
    // around the 32-bit fen limit.
    for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{-50'000, 50'000},
                                   {12'340'000, 12'360'000},
                                   {214'748'360'000, 214'748'370'000}})
        for (std::int64_t k = from; k <= to; ++k) counts.push_back(k);
    // A fixed seed gives the same sample on every run, so a failure repeats.
    std::mt19937_64 random(20240611);
    // ±10^13 ten-thousandths is ±10^9 yuan, well inside the 亿 group where the words end.
    std::uniform_int_distribution<std::int64_t> upTo(-10'000'000'000'000, 10'000'000'000'000);
    for (int i = 0; i < 100'000; ++i) {
        const std::int64_t k = upTo(random);
        // k / 10 * 10 drops the last decimal, giving three decimals; truncation toward zero keeps
        // the sign, so -12345 becomes -12340.
        counts.push_back(i % 2 ? k : k / 10 * 10);  // three decimals every other one
    }
    int wrong = 0;
    for (std::int64_t k : counts) {
        // Built by division, as a caller's double would hold the amount; a tie like 0.125 is then
        // as close to exact as a double allows.
        const double amount = double(k) / 10'000.0;
        const std::int64_t fen = expectedFen(k);
        const QString total = formatNumber(amount, kTotalPattern);
        const QString line = formatNumber(amount, kLinePattern);
        const QString words = fUpperAmount(amount);
        const QString window = shown(amount);
        if (fenOfFigures(total) != fen || fenOfFigures(line) != fen || fenOfWords(words) != fen ||
            fenOfFigures(window) != fen) {
            // Only the first five mismatches are reported in full; the closing expectation counts
            // all of them.
            if (++wrong <= 5)
                ADD_FAILURE() << qPrintable(QString::number(amount, 'f', 4)) << ": total "
                              << qPrintable(total) << ", line " << qPrintable(line) << ", words "
                              << qPrintable(words) << ", window " << qPrintable(window)
                              << ", expected fen " << fen;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << counts.size() << " amounts";
}
