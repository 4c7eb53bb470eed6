/*
 * Compares the fraction above the floor with one half, which also suits negatives: -2.5 gives -2.
 */
#include "convert/rounding.h"

#include <cmath>

long double RoundHalfEven(long double x) {
    const long double below = std::floor(x);
    const long double fraction = x - below;
    if (fraction < 0.5L) {
        return below;
    }
    if (fraction > 0.5L) {
        return below + 1;
    }
    return std::fmod(below, 2.0L) == 0 ? below : below + 1;
}
