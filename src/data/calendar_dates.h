#pragma once
#include <QDate>
#include <QString>

namespace corvane {

// The calendar panel's date in words: year "年" month "月" day "日", no leading zeros.
QString dateInWords(const QDate& date);
// The date as typed into the date of signing: year "." month "." day, no leading zeros.
QString dateAsTyped(const QDate& date);
// One month back (-1) or forward (1): the day stays, or becomes the new month's last day
// when that month is shorter.
QDate monthMoved(const QDate& date, int months);

}  // namespace corvane
