// The export coverage figures and the over-coverage question, without a database.
#include "data/export_coverage.h"

#include "platform/db/gbk.h"

namespace corvane::coverage {

namespace {

QString quantityText(double q) {
    return QString::number(q, 'g', 15);
}

}  // namespace

QString goodsKey(const QVariant& goodno) {
    const QString s = goodno.toString();
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ') --n;
    // Most numbers are already in their key's form: kept as they are, without a copy.
    bool asKey = n == s.size();
    for (qsizetype i = 0; asKey && i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        asKey = c < 0x80 && !(c >= u'A' && c <= u'Z');
    }
    return asKey ? s : s.left(n).toLower();
}

void add(Quantities& sum, const QVariant& goodno, const QVariant& quantity) {
    add(sum, goodsKey(goodno), quantity);
}

void add(Quantities& sum, const QString& key, const QVariant& quantity) {
    addTo(sum[key], quantity);
}

void addTo(double& total, const QVariant& quantity) {
    if (quantity.typeId() == QMetaType::Double) {
        total += *static_cast<const double*>(quantity.constData());
        return;
    }
    bool ok = false;
    const double q = quantity.isNull() ? 0.0 : quantity.toDouble(&ok);
    if (ok) total += q;
}

QHash<QString, GoodsCoverage> combine(const Quantities& exported, const Quantities& otherContracts,
                                      const Quantities& window) {
    QHash<QString, GoodsCoverage> out;
    for (auto it = exported.begin(); it != exported.end(); ++it)
        out.insert(it.key(), {it.value(), otherContracts.value(it.key()) + window.value(it.key())});
    return out;
}

std::optional<QString> overCoverageQuestion(const QString& goodno, const GoodsCoverage& before,
                                            double adding) {
    if (adding <= 0 || before.bought + adding <= before.exported + 0.0005) return std::nullopt;
    return QStringLiteral("货号 %1 已超过外销合同数量（外销 %2，已收购 %3），仍要添加吗？")
        .arg(gbk::rtrim(goodno), quantityText(before.exported), quantityText(before.bought));
}

QString openText(const GoodsCoverage& c) {
    return c.full() ? QStringLiteral("已满") : quantityText(c.open());
}

}  // namespace corvane::coverage
