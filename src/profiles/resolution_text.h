#pragma once

#include <QString>

// Frame sizes the settings dialog accepts as typed text.
namespace Resolution {
inline constexpr int Smallest = 16;
inline constexpr int Largest = 4096;
} // namespace Resolution

// A frame size written after this is a box: a larger picture is shrunk into it, proportions
// kept, and a smaller one keeps its size ("<=1280*720").
inline const QString FitBoxPrefix = QStringLiteral("<=");

// "Auto", or a width and a height joined by "*" or "x", each a whole number from 16 to 4096
// ("320*240", "400x300"), also as a box ("<=1280*720") where the whole text has at most ten
// characters. Everything else would break the command line or be cut when stored.
bool isAcceptedResolution(const QString& text);

// What the user is told when a typed frame size is refused.
inline const QString ResolutionRefusal = QStringLiteral(
    "The resolution must be Auto, or width*height or widthxheight (such as 320*240 or 400x300) "
    "with whole numbers from 16 to 4096.");
