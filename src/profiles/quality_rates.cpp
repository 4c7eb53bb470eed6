/*
 * Derives the High and Low rates for a rate chosen as Normal, by repeating the base profile's
 * steps and taking the nearest item the list offers. Constant-quality rates move by the base's
 * difference, other bit rates by its ratio. The first way needs all four texts to be
 * constant-quality rates; if the second cannot read them either, all three levels get the chosen
 * rate.
 */
#include "profiles/quality_rates.h"

#include "profiles/bit_rate.h"
#include "records/conversion_error.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Turns the exception for an unreadable rate into an empty result, so callers can test it or skip
// the item.
std::optional<int> numberOf(const QString& bitRate) {
    try {
        return bitRateNumber(bitRate);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

struct Item {
    int number;
    QString text;
};

// `chosen` scaled by the base's step from Normal to this level, as an item of the list.
QString levelFor(const Item& chosen, int baseLevel, int baseNormal,
                 const std::vector<Item>& items) {
    // Chosen 800 with a base of High 1500 and Normal 1200 gives 800 * 1500 / 1200 = 1000. The
    // caller has made sure that baseNormal is above zero, and working in double keeps the product
    // from overflowing an int.
    const double target = static_cast<double>(chosen.number) * baseLevel / baseNormal;
    const int side = baseLevel > baseNormal ? 1 : baseLevel < baseNormal ? -1 : 0;
    const Item* best = nullptr;
    for (const Item& item : items) {
        const int itemSide = item.number > chosen.number ? 1 : item.number < chosen.number ? -1 : 0;
        // Keeps a High level above the chosen rate when the base's is above its Normal, even if an
        // item on the other side is nearer. With equal base rates the target is the chosen rate
        // and every item may compete.
        if (side != 0 && itemSide != side) {
            continue;
        }
        const double distance = std::abs(item.number - target);
        // On a tie the item nearer the chosen rate wins: for target 1000 and chosen 800, 900 is
        // taken over 1100.
        if (best == nullptr || distance < std::abs(best->number - target) ||
            (distance == std::abs(best->number - target) &&
             std::abs(item.number - chosen.number) < std::abs(best->number - chosen.number))) {
            best = &item;
        }
    }
    // No item on that side of Normal: Normal is the nearest the list allows.
    return best != nullptr ? best->text : chosen.text;
}

// For constant-quality rates the base's steps are differences of the quality figure: the
// item of the list nearest `chosen` moved by the base's step, on the base's side of it.
QString qualityLevelFor(int chosen, const QString& chosenText, int baseLevel, int baseNormal,
                        const QStringList& items) {
    // Chosen 23 with a base level of 20 and Normal of 24 gives 23 - 4 = 19. Of the items 18 and
    // 20, equally far away, 20 wins as the one nearer 23.
    const int target = chosen + (baseLevel - baseNormal);
    const int side = baseLevel > baseNormal ? 1 : baseLevel < baseNormal ? -1 : 0;
    std::optional<int> best;
    // Stays the answer when no item lies on the wanted side.
    QString bestText = chosenText;
    for (const QString& text : items) {
        const auto number = qualityRateNumber(text);
        if (!number) {
            continue;
        }
        const int itemSide = *number > chosen ? 1 : *number < chosen ? -1 : 0;
        if (side != 0 && itemSide != side) {
            continue;
        }
        const int distance = std::abs(*number - target);
        if (!best || distance < std::abs(*best - target) ||
            (distance == std::abs(*best - target) &&
             std::abs(*number - chosen) < std::abs(*best - chosen))) {
            best = *number;
            bestText = text;
        }
    }
    return bestText;
}

} // namespace

QualityRates qualityRatesFor(const QString& chosen, const QualityRates& base,
                             const QStringList& items) {
    const auto quality = qualityRateNumber(chosen);
    const auto qualityHigh = qualityRateNumber(base.high);
    const auto qualityNormal = qualityRateNumber(base.normal);
    const auto qualityLow = qualityRateNumber(base.low);
    if (quality && qualityHigh && qualityNormal && qualityLow) {
        return {qualityLevelFor(*quality, chosen, *qualityHigh, *qualityNormal, items), chosen,
                qualityLevelFor(*quality, chosen, *qualityLow, *qualityNormal, items)};
    }
    const auto value = numberOf(chosen);
    const auto high = numberOf(base.high);
    const auto normal = numberOf(base.normal);
    const auto low = numberOf(base.low);
    // Without four readable numbers there is no step to repeat, and a Normal of zero would be a
    // divisor in levelFor.
    if (!value || !high || !normal || !low || *normal <= 0) {
        return {chosen, chosen, chosen};
    }
    std::vector<Item> list;
    for (const QString& text : items) {
        // Items that give no number cannot be compared and are left out; the others keep their
        // text, which is what gets returned.
        if (const auto number = numberOf(text)) {
            list.push_back({*number, text});
        }
    }
    const Item normalItem{*value, chosen};
    return {levelFor(normalItem, *high, *normal, list), chosen,
            levelFor(normalItem, *low, *normal, list)};
}
