#include "platform/report/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "platform/money/money.h"

namespace corvane::report {

namespace {

// The digits of |value| rounded half away from zero to `places` decimals: the whole part (at
// least one digit) and exactly `places` decimals. Up to four places the value is first taken
// as a money column keeps it, so that two places name the fen its capital figures name; more
// places (or a value too large to count so) round its shortest decimal form instead of the
// binary value, so that 12.123455 at five places is 12.12346.
void roundedDigits(double value, int places, QString& whole, QString& frac) {
    if (places <= money::kStoredDecimals) {
        if (const std::optional<qint64> s = money::stored(value)) {
            const qint64 units = qAbs(money::roundStored(*s, places));
            const QString text = money::figures(units, places, false);
            const qsizetype point = text.indexOf(u'.');
            whole = point < 0 ? text : text.left(point);
            frac = point < 0 ? QString() : text.mid(point + 1);
            return;
        }
    }
    char buffer[400];  // the longest fixed form of a double is some 330 characters
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    const std::string_view text(buffer, ec == std::errc() ? end - buffer : 0);
    const std::size_t dot = std::min(text.find('.'), text.size());
    const std::string_view fraction = text.substr(std::min(dot + 1, text.size()));
    std::string digits(text.substr(0, dot));  // "0.5" for a half: never empty
    const bool up = fraction.size() > std::size_t(places) && fraction[places] >= '5';
    for (std::size_t i = 0; i < std::size_t(places); ++i)
        digits.push_back(i < fraction.size() ? fraction[i] : '0');
    if (up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i > 0)
            ++digits[i - 1];
        else
            digits.insert(digits.begin(), '1');
    }
    whole = QString::fromLatin1(digits.data(), qsizetype(digits.size() - places));
    frac = QString::fromLatin1(digits.data() + digits.size() - places, places);
}

}  // namespace

QString formatNumber(double value, const QString& pattern) {
    if (!std::isfinite(value)) return QString::number(value);
    const qsizetype point = pattern.indexOf(u'.');
    const QString intPart = point < 0 ? pattern : pattern.left(point);
    const QString fracPart = point < 0 ? QString() : pattern.mid(point + 1);
    const int minFrac = int(fracPart.count(u'0'));
    const int maxFrac = minFrac + int(fracPart.count(u'#'));
    const int minInt = int(intPart.count(u'0'));
    const bool grouping = intPart.contains(u',');

    QString whole, frac;
    roundedDigits(value, maxFrac, whole, frac);
    while (frac.size() > minFrac && frac.endsWith(u'0')) frac.chop(1);
    // Leading zeros only as far as the pattern requires them.
    while (!whole.isEmpty() && whole.startsWith(u'0')) whole.remove(0, 1);
    while (whole.size() < minInt) whole.prepend(u'0');
    if (grouping)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
    QString out = whole;
    if (!frac.isEmpty()) out += u'.' + frac;
    if (whole.isEmpty() && frac.isEmpty()) out = QStringLiteral("0");
    const bool zero =
        whole.count(u'0') + whole.count(u',') == whole.size() && frac.count(u'0') == frac.size();
    if (value < 0 && !zero) out.prepend(u'-');
    return out;
}

QString formatDate(const QDate& date, const QString& pattern) {
    if (!date.isValid()) return QString();
    QString out = pattern;
    out.replace(QStringLiteral("YYYY"), QStringLiteral("%1"), Qt::CaseInsensitive);
    out.replace(QStringLiteral("MM"), QStringLiteral("%2"), Qt::CaseInsensitive);
    out.replace(QStringLiteral("DD"), QStringLiteral("%3"), Qt::CaseInsensitive);
    return out.arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace corvane::report
