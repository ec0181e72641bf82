// The calendar panel's texts and month moves; no database involved.
#include "data/calendar_dates.h"

namespace corvane {

QString dateInWords(const QDate& date) {
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString dateAsTyped(const QDate& date) {
    return QStringLiteral("%1.%2.%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QDate monthMoved(const QDate& date, int months) {
    const QDate first = QDate(date.year(), date.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), qMin(date.day(), first.daysInMonth()));
}

}  // namespace corvane
