#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// An amount of money is rounded in one place: to the four decimals a money column keeps,
// then from there to the places a text shows, each time half away from zero in decimal.
// The figures and the capital figures of one amount, printed or shown, are written from the
// same fen this way, whichever side of a tie the binary value happens to lie.
namespace corvane::money {

// The decimals a money column keeps.
inline constexpr int kStoredDecimals = 4;

// The amount as a money column keeps it, in whole ten-thousandths of a yuan (1.115 is 11150),
// rounded half away from zero as the data module compares stored totals. Nothing for a value
// that is not a number or too large to count in 64 bits.
std::optional<qint64> stored(double amount);

// A count of ten-thousandths rounded half away from zero to `decimals` places (0 to 4), in
// units of the last place kept: 11150 to 2 places is 112, -1250 is -13.
qint64 roundStored(qint64 tenThousandths, int decimals);

// The whole fen an amount names: its stored value rounded half away from zero.
std::optional<qint64> fen(double amount);

// A count of units of the `decimals`-th place (0 to 4) written in figures: a minus sign unless
// zero, the whole part (thousands grouped with "," when asked), a point and every decimal.
// figures(-123457, 2, true) is "-1,234.57".
QString figures(qint64 units, int decimals, bool grouping);

}  // namespace corvane::money
