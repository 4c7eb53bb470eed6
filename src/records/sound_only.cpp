#include "records/sound_only.h"

bool isSoundOnly(const TStartRecord& record) {
    // A probe that printed nothing (no length either) vouches for no such thing.
    return record.Width == 0 && record.Height == 0 && !record.SourceDuration.isEmpty() &&
           record.SourceDuration != QStringLiteral("--:--:--");
}

QString jobOutputExtension(const TStartRecord& record, const QString& profileExtension) {
    return isSoundOnly(record) ? QStringLiteral(".m4a") : profileExtension;
}

QString soundOnlyToolTip() {
    return QStringLiteral("audio only");
}
