#pragma once

#include <QString>

// Program words of the tools and of the application itself, as found in ExeDir.
namespace ToolName {
inline const QString Transcoder = QStringLiteral("Quodec");
inline const QString Player = QStringLiteral("Vuplay");
inline const QString Application = QStringLiteral("Movaro");
} // namespace ToolName
