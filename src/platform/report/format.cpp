#include "platform/report/format.h"

#include <cmath>

namespace corvane::report {

QString formatNumber(double value, const QString& pattern) {
    const qsizetype point = pattern.indexOf(u'.');
    const QString intPart = point < 0 ? pattern : pattern.left(point);
    const QString fracPart = point < 0 ? QString() : pattern.mid(point + 1);
    const int minFrac = int(fracPart.count(u'0'));
    const int maxFrac = minFrac + int(fracPart.count(u'#'));
    const int minInt = int(intPart.count(u'0'));
    const bool grouping = intPart.contains(u',');

    // 'f' rounds the binary value correctly; a tie in decimal (0.125 at two places) is
    // rare in money columns and goes the way the binary value lies.
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString whole = digits, frac;
    if (const qsizetype dot = digits.indexOf(u'.'); dot >= 0) {
        whole = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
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
