/*
 * Tests the module-wide date settings that dateSettings() returns as a writable reference, which
 * formatDate, formatDateTime, parseDate and dateEditFormat all read. The fixture copies the
 * settings before each test and writes them back afterwards, so each test changes only the fields
 * it needs. The tests cover how the separator replaces the slashes of the short format, how
 * tolerant parsing is, how custom month names are used, and whether a date edit's display format
 * matches formatDate.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/ui/date_format.h"

using namespace corvane::ui;

namespace {

// Restores the module-wide settings after each test.
class UiDateFormat : public ::testing::Test {
  protected:
    // SetUp copies the settings and TearDown assigns the copy back, so a separator or format set
    // by one test does not reach the next.
    void SetUp() override { saved = dateSettings(); }
    void TearDown() override { dateSettings() = saved; }
    DateSettings saved;
};

// Index 0 holds January, so month n uses entry n - 1.
const QStringList englishMonths = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

}  // namespace

TEST_F(UiDateFormat, DotSeparatorFormatsAndParses) {
    dateSettings().separator = QLatin1Char('.');
    EXPECT_EQ(formatDate(QDate(2004, 5, 17)), "2004.05.17");
    // The date and time form pads every part to two digits and includes the seconds.
    EXPECT_EQ(formatDateTime(QDateTime(QDate(2004, 5, 7), QTime(9, 3, 0))), "2004.05.07 09:03:00");

    struct Case {
        const char* text;
        QDate expected;
    };
    // Spaces around the text are dropped, and two-digit years read as 2004 and 1999. A day that
    // does not exist, a missing part, an extra part or the previous separator all give an invalid
    // QDate.
    const Case cases[] = {
        {"2004.05.17", QDate(2004, 5, 17)},
        {"2004.5.7", QDate(2004, 5, 7)},  // written without leading zeros
        {" 2004.5.7 ", QDate(2004, 5, 7)},
        {"04.5.7", QDate(2004, 5, 7)},
        {"99.12.31", QDate(1999, 12, 31)},
        {"2004/05/17", QDate()},  // the old separator no longer reads
        {"2004.02.30", QDate()},
        {"2004.05", QDate()},
        {"2004.05.17.1", QDate()},
        {"abc", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDate(c.text), c.expected) << c.text;
}

TEST_F(UiDateFormat, FormatOrderAndLiteralLettersInSeparator) {
    dateSettings().shortFormat = "dd/MM/yyyy";
    // The separator is written as a literal character, so a "d" appears in the output unchanged.
    dateSettings().separator = QLatin1Char('d');  // a format letter, taken literally
    EXPECT_EQ(formatDate(QDate(2004, 5, 17)), "17d05d2004");
    EXPECT_EQ(parseDate("17d5d2004"), QDate(2004, 5, 17));
}

TEST_F(UiDateFormat, LongMonthNamesReplaceTheLocaleNames) {
    dateSettings().shortFormat = "dd MMMM yyyy";
    dateSettings().separator = QLatin1Char(' ');
    dateSettings().longMonthNames = englishMonths;
    EXPECT_EQ(formatDate(QDate(2002, 5, 31)), "31 May 2002");
    EXPECT_EQ(formatDate(QDate(2002, 9, 1)), "01 September 2002");
    EXPECT_EQ(parseDate("1 September 2002"), QDate(2002, 9, 1));

    QStringList upper;
    for (const QString& m : englishMonths) upper << m.toUpper();
    dateSettings().longMonthNames = upper;
    // The names are written exactly as given, upper case included.
    EXPECT_EQ(formatDate(QDate(2002, 5, 31)), "31 MAY 2002");
}

// A date edit given the module's format writes its date as every other date of the module.
TEST_F(UiDateFormat, DateEditFormatWritesWhatFormatDateWrites) {
    const struct {
        const char* shortFormat;
        char separator;
        bool englishNames;
    } settings[] = {{"yyyy/MM/dd", '.', false},  // as the module sets it at each start
                    {"yyyy/MM/dd", '/', false},
                    {"dd/MM/yyyy", 'd', false},  // a format letter as the separator
                    {"dd MMMM yyyy", ' ', true}};
    for (const auto& c : settings) {
        dateSettings().shortFormat = QString::fromLatin1(c.shortFormat);
        dateSettings().separator = QLatin1Char(c.separator);
        dateSettings().longMonthNames = c.englishNames ? englishMonths : QStringList();
        // QLocale::c() renders the date edit's format string without any local month names, so
        // equal output means dateEditFormat matches formatDate under each combination of settings.
        for (const QDate d : {QDate(2002, 5, 31), QDate(2026, 3, 5)})
            EXPECT_EQ(QLocale::c().toString(d, dateEditFormat()), formatDate(d))
                << c.shortFormat << " " << c.separator;
    }
}

TEST_F(UiDateFormat, DefaultsUseSlash) {
    // Default settings give year-month-day order with a slash, and an invalid date formats as an
    // empty string.
    dateSettings() = DateSettings{};
    EXPECT_EQ(formatDate(QDate(2004, 5, 17)), "2004/05/17");
    EXPECT_EQ(parseDate("2004/5/17"), QDate(2004, 5, 17));
    EXPECT_EQ(formatDate(QDate()), "");
}
