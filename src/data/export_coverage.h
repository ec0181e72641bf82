#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace corvane::coverage {

// How far the purchase contracts of the library cover one goods number of an export
// contract: the export quantity (all its export lines of that number) and the quantity on
// purchase contracts.
struct GoodsCoverage {
    double exported = 0;
    double bought = 0;

    double open() const { return exported - bought; }
    // Fully covered: nothing left to buy (figures within a thousandth count as equal).
    bool full() const { return bought >= exported - 0.0005; }
};

// Goods numbers match without regard to case or trailing blanks, as everywhere on the lines.
QString goodsKey(const QVariant& goodno);
QString goodsKey(const QString& goodno);
// The same key of a number handed over as UTF-8 text (a null pointer: no number); the usual
// ASCII numbers are made in one pass, without a text in between.
QString goodsKey(const char* utf8, qsizetype length);

// Quantities by goods key.
using Quantities = QHash<QString, double>;

// Adds a goods line's quantity under its key (a blank or non-number quantity adds nothing,
// the key is listed all the same).
void add(Quantities& sum, const QVariant& goodno, const QVariant& quantity);
void add(Quantities& sum, const QString& key, const QVariant& quantity);
// Adds a quantity to a total kept already (a blank or non-number quantity adds nothing).
void addTo(double& total, const QVariant& quantity);
// The same for a quantity handed over as UTF-8 text (a null pointer adds nothing).
void addTo(double& total, const char* text, qsizetype length);

// The coverage of every goods number of the export lines: export quantities against the
// stored lines of the other purchase contracts plus the lines of the contract in the window
// as they stand.
QHash<QString, GoodsCoverage> combine(const Quantities& exported, const Quantities& otherContracts,
                                      const Quantities& window);

// The question to ask before adding that quantity of a goods number, when it takes the
// bought quantity past the export quantity; nothing when it stays within.
std::optional<QString> overCoverageQuestion(const QString& goodno, const GoodsCoverage& before,
                                            double adding);

// The open-quantity column's text: the open quantity, or "已满" when nothing is left.
QString openText(const GoodsCoverage& c);

}  // namespace corvane::coverage
