#pragma once

#include <QString>
#include <QStringList>

// The bit rates a profile keeps for its three quality levels.
struct QualityRates final {
    QString high, normal, low;

    friend bool operator==(const QualityRates& a, const QualityRates& b) {
        return a.high == b.high && a.normal == b.normal && a.low == b.low;
    }
};

// The levels of a profile saved with `chosen` as its rate: Normal is `chosen`; High and Low
// stand to it as the base profile's High and Low stand to the base's Normal, taken to the
// nearest of `items` (the dialog's list; a tie goes to the item nearer `chosen`), and kept
// on their side of Normal where the list has an item there. Constant-quality rates
// ("Quality 23") keep the base's differences of the figure instead of its proportions. Where
// the rates are neither all "<number> kbps" nor all quality texts, all three levels are
// `chosen`.
QualityRates qualityRatesFor(const QString& chosen, const QualityRates& base,
                             const QStringList& items);
