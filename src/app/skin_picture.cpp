/*
 * Loads a skin picture in the size that suits a screen, and fills an icon by asking for the
 * picture at ratio 1 and again at ratio 2.
 */
#include "app/skin_picture.h"

#include <QFileInfo>

namespace {

QString doubleSizeFile(const QString& file) {
    const QFileInfo info(file);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@2x.") +
           info.suffix();
}

} // namespace

QPixmap skinPixmap(const QString& file, qreal ratio) {
    if (ratio > 1.0) {
        QPixmap large(doubleSizeFile(file));
        if (!large.isNull()) {
            large.setDevicePixelRatio(2.0);
            return large;
        }
    }
    return QPixmap(file);
}

void addSkinPicture(QIcon& icon, const QString& file, QIcon::Mode mode) {
    icon.addPixmap(skinPixmap(file, 1.0), mode);
    const QPixmap large = skinPixmap(file, 2.0);
    // Without a larger file the plain picture comes back at ratio 1, and it is not added twice.
    if (large.devicePixelRatio() > 1.0) {
        icon.addPixmap(large, mode);
    }
}
