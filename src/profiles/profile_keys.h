#pragma once

#include <QString>

// Key names of a profile section, and the buffer sizes its readers use.
namespace ProfileKey {
inline const QString VideoSize = QStringLiteral("VideoSize");
inline const QString VFR = QStringLiteral("VFR");
inline const QString VideoCodec = QStringLiteral("VideoCodec");
inline const QString VBRH = QStringLiteral("VBRH");
inline const QString VBRN = QStringLiteral("VBRN");
inline const QString VBRL = QStringLiteral("VBRL");
inline const QString VBR = QStringLiteral("VBR");
inline const QString ASR = QStringLiteral("ASR");
inline const QString AC = QStringLiteral("AC");
inline const QString AudioCodec = QStringLiteral("AudioCodec");
inline const QString ABRH = QStringLiteral("ABRH");
inline const QString ABRN = QStringLiteral("ABRN");
inline const QString ABRL = QStringLiteral("ABRL");
inline const QString ABR = QStringLiteral("ABR");
inline const QString ResolutionMuti = QStringLiteral("ResolutionMuti");
inline const QString Filename = QStringLiteral("filename");
// "Yes" or "No": whether outputs carry a cover picture; profiles written before it have none
// and mean "Yes".
inline const QString Cover = QStringLiteral("Cover");
// "F" forbids copying streams that already fit; missing (older profiles) or anything else
// allows it.
inline const QString Copy = QStringLiteral("Copy");
} // namespace ProfileKey

// Most readers take a value into 100 characters; the settings dialog's pick and Default
// handlers into 255.
inline constexpr int ProfileValueBuffer = 100;
inline constexpr int ProfileLongValueBuffer = 255;
