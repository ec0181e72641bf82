#pragma once
#include <QString>

namespace corvane::print {

// The amount in yuan written in Chinese capital figures, down to the fen ("整" when there
// are no fen). The fen is money::fen's, the one the report's figures print, half a fen going
// away from zero. Worked in 64-bit fen, so the 亿 group is written as well; an amount too
// large for the 亿 group (or not a number) comes back in figures with two decimals. A
// negative amount is "负" and the wording of its absolute value. Never fails.
QString fUpperAmount(double amount);

}  // namespace corvane::print
