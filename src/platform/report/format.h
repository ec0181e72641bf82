#pragma once
#include <QDate>
#include <QString>

namespace corvane::report {

// A number written by a decimal-format pattern: "#" an optional digit, "0" a required digit,
// "," grouping in threes, "." the decimal point. "#########.00" writes 0.5 as ".50",
// "#######0.00###" as "0.50"; digits that a pattern leaves out are rounded half to even.
// With neither an integer nor a fraction digit left, the number is written "0".
QString formatNumber(double value, const QString& pattern);

// A date written by a pattern of YYYY, MM and DD (in any case), e.g. "YYYY-MM-DD"; an
// invalid date is empty.
QString formatDate(const QDate& date, const QString& pattern);

}  // namespace corvane::report
