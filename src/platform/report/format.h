#pragma once
#include <QDate>
#include <QString>

namespace corvane::report {

// A number written by a decimal-format pattern: "#" an optional digit, "0" a required digit,
// "," grouping in threes, "." the decimal point. "#########.00" writes 0.5 as ".50",
// "#######0.00###" as "0.50"; digits that a pattern leaves out are rounded half away from zero
// in decimal: up to four decimals from the value a money column keeps (money::stored), so that
// "###,###,###.00" names the fen of the capital figures, beyond four from the number's
// shortest decimal form. With neither an integer nor a fraction digit left, the number is
// written "0"; a value that is not a number is written as QString::number writes it.
QString formatNumber(double value, const QString& pattern);

// A date written by a pattern of YYYY, MM and DD (in any case), e.g. "YYYY-MM-DD"; an
// invalid date is empty.
QString formatDate(const QDate& date, const QString& pattern);

}  // namespace corvane::report
