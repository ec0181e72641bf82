#pragma once
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvane::ui {

// The module's date settings. In shortFormat (Qt's letters) a '/' stands for the
// separator, and "MMMM" takes its name from longMonthNames when that holds twelve names.
struct DateSettings {
    QString shortFormat = QStringLiteral("yyyy/MM/dd");
    QChar separator = QLatin1Char('/');
    QStringList longMonthNames;
};

DateSettings& dateSettings();

QString formatDate(const QDate& date);
// The short format as the display format of a date edit (QDateTimeEdit's letters), so that
// a date picker writes its date as formatDate does. A month written by name takes its name
// from the edit's locale: give it QLocale::c(), whose names are those the module sets.
QString dateEditFormat();
// The short date, a blank and the time as hh:mm:ss.
QString formatDateTime(const QDateTime& dateTime);
// Reads a date written in the order of the short format with the separator between its
// parts; numbers need no leading zeros ("2004.5.7"). A two-digit year falls in 1950-2049.
// An invalid date when the text is not one.
QDate parseDate(const QString& text);

}  // namespace corvane::ui
