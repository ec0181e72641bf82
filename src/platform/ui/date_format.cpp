#include "platform/ui/date_format.h"

#include <QHash>
#include <QLocale>

namespace corvane::ui {

DateSettings& dateSettings() {
    static DateSettings settings;
    return settings;
}

namespace {

QString quoted(const QString& literal) {
    QString q = literal;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The short format as a Qt format: the separator and, for a date given, the month name
// become quoted literals so that no letter in them is read as a format code. Without a date
// "MMMM" stays a code (the month named by the locale of whoever writes it).
QString qtFormatFor(const QDate* date) {
    const DateSettings& s = dateSettings();
    const QString& f = s.shortFormat;
    QString out;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = f.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? f.size() : end + 1;
            out += f.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('/')) {
            out += quoted(QString(s.separator));
            ++i;
        } else if (date && f.mid(i, 4) == QLatin1String("MMMM") && s.longMonthNames.size() == 12) {
            out += quoted(s.longMonthNames.at(date->month() - 1));
            i += 4;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

QString formatDate(const QDate& date) {
    if (!date.isValid()) return {};
    // A move shows the same few dates again and again: each written once for the settings
    // it was written with (settings compare cheaply while they share their data).
    struct Written {
        DateSettings settings;
        QHash<QDate, QString> texts;
    };
    static Written written;
    const DateSettings& s = dateSettings();
    if (written.settings.shortFormat != s.shortFormat ||
        written.settings.separator != s.separator ||
        written.settings.longMonthNames != s.longMonthNames || written.texts.size() > 1024) {
        written.settings = s;
        written.texts.clear();
    }
    const auto it = written.texts.constFind(date);
    if (it != written.texts.constEnd()) return *it;
    const QString text = QLocale::c().toString(date, qtFormatFor(&date));
    written.texts.insert(date, text);
    return text;
}

QString dateEditFormat() {
    return qtFormatFor(nullptr);
}

QString formatDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    return formatDate(dateTime.date()) + QLatin1Char(' ') +
           dateTime.time().toString(QStringLiteral("hh:mm:ss"));
}

QDate parseDate(const QString& text) {
    const DateSettings& s = dateSettings();
    // The order of year, month and day as the short format writes them.
    QString order;
    for (const QChar c : s.shortFormat) {
        const QChar part = c.toLower();
        if ((part == QLatin1Char('y') || part == QLatin1Char('d') || c == QLatin1Char('M')) &&
            !order.contains(part))
            order += part;
    }
    if (order.size() != 3) return {};

    const QStringList parts = text.trimmed().split(s.separator);
    if (parts.size() != 3) return {};
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        const QString p = parts.at(k).trimmed();
        bool ok = false;
        int value = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 4 || value < 0) {
            // A month written by name (a format with "MMMM") is read back the same way.
            const int named = s.longMonthNames.indexOf(p, 0) + 1;
            if (order.at(k) != QLatin1Char('m') || named == 0) return {};
            value = named;
        }
        switch (order.at(k).toLatin1()) {
            case 'y':
                y = p.size() <= 2 ? (value < 50 ? 2000 + value : 1900 + value) : value;
                break;
            case 'm':
                m = value;
                break;
            default:
                d = value;
        }
    }
    return QDate(y, m, d);
}

}  // namespace corvane::ui
