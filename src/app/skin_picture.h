#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The skin's pictures come in two sizes: "name.ext" for screens of one device pixel per
// pixel, and "name@2x.ext" at twice the resolution for screens of two. Qt draws the one that
// suits the screen.

// The picture for a screen of `ratio` device pixels per pixel: the larger one (marked with
// its ratio) from a ratio above 1 where the skin has it, otherwise the plain one.
QPixmap skinPixmap(const QString& file, qreal ratio);

// Adds both sizes of the picture to `icon` for `mode`.
void addSkinPicture(QIcon& icon, const QString& file, QIcon::Mode mode);
