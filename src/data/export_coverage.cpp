// The export coverage figures and the over-coverage question, without a database.
#include "data/export_coverage.h"

#include <charconv>

#include "platform/db/gbk.h"

namespace corvane::coverage {

namespace {

QString quantityText(double q) {
    // Uses at most 15 significant digits and no trailing zeros, so 12.5 prints as "12.5" and
    // 100000 as "100000".
    return QString::number(q, 'g', 15);
}

}  // namespace

QString goodsKey(const QVariant& goodno) {
    return goodsKey(goodno.toString());
}

QString goodsKey(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ') --n;
    // Most numbers are already in their key's form: kept as they are, without a copy.
    bool asKey = n == s.size();
    // The text is reused as it stands only when no blank was cut and every character is ASCII but
    // not an upper-case letter; otherwise the cut copy is lower-cased, so "AB12 " becomes "ab12".
    for (qsizetype i = 0; asKey && i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        asKey = c < 0x80 && !(c >= u'A' && c <= u'Z');
    }
    return asKey ? s : s.left(n).toLower();
}

QString goodsKey(const char* utf8, qsizetype length) {
    if (!utf8) return QString();
    while (length > 0 && utf8[length - 1] == ' ') --length;
    QString key(length, Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Any byte of 0x80 or above means multi-byte UTF-8, so the whole text is decoded and keyed
        // on the QString path instead.
        if (c >= 0x80) return goodsKey(QString::fromUtf8(utf8, length));
        out[i] = QChar(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    }
    return key;
}

void add(Quantities& sum, const QVariant& goodno, const QVariant& quantity) {
    add(sum, goodsKey(goodno), quantity);
}

void add(Quantities& sum, const QString& key, const QVariant& quantity) {
    addTo(sum[key], quantity);
}

void addTo(double& total, const QVariant& quantity) {
    // A double is added straight from the variant's storage, without conversion.
    if (quantity.typeId() == QMetaType::Double) {
        total += *static_cast<const double*>(quantity.constData());
        return;
    }
    bool ok = false;
    // A null variant, or one that does not convert to a number, leaves the total as it was.
    const double q = quantity.isNull() ? 0.0 : quantity.toDouble(&ok);
    if (ok) total += q;
}

void addTo(double& total, const char* text, qsizetype length) {
    if (!text) return;
    double q = 0;
    const auto [end, error] = std::from_chars(text, text + length, q);
    // The whole text must parse: "12.5" adds 12.5 here, while " 12.5" goes on to the slower path
    // below.
    if (error == std::errc() && end == text + length) {
        total += q;
        return;
    }
    // Anything the engine wrote otherwise (blanks around it, a leading plus) reads as the
    // value would.
    addTo(total, QVariant(QString::fromUtf8(text, length)));
}

QHash<QString, GoodsCoverage> combine(const Quantities& exported, const Quantities& otherContracts,
                                      const Quantities& window) {
    QHash<QString, GoodsCoverage> out;
    // Only goods numbers present in the export quantities get an entry, so quantities bought under
    // any other number are dropped.
    for (auto it = exported.begin(); it != exported.end(); ++it)
        out.insert(it.key(), {it.value(), otherContracts.value(it.key()) + window.value(it.key())});
    return out;
}

std::optional<QString> overCoverageQuestion(const QString& goodno, const GoodsCoverage& before,
                                            double adding) {
    // A thousandth of tolerance applies: with 10 exported and 6 bought, adding 4.0004 asks
    // nothing, while adding 5 asks.
    if (adding <= 0 || before.bought + adding <= before.exported + 0.0005) return std::nullopt;
    return QStringLiteral("货号 %1 已超过外销合同数量（外销 %2，已收购 %3），仍要添加吗？")
        .arg(gbk::rtrim(goodno), quantityText(before.exported), quantityText(before.bought));
}

QString openText(const GoodsCoverage& c) {
    // The same tolerance as the question decides "已满", so 9.9996 bought of 10 counts as full.
    return c.full() ? QStringLiteral("已满") : quantityText(c.open());
}

}  // namespace corvane::coverage
