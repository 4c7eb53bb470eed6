// The main window's look: its shape, font, pictures and the places of its captions.

#include "app/mainfrm.h"

#include "app/focus_ring.h"
#include "app/skin_picture.h"
#include "app/window_drag.h"
#include "app/window_font.h"
#include "app/window_placement.h"

#include "ui_mainfrm.h"

#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QStyle>

namespace {

constexpr int CornerEllipse = 15;

// Some stock pictures are black and white, where the style's greying changes nothing: the
// disabled state is drawn faded, so a disabled picture button looks disabled.
// Every picture, at the size its button shows it and on screens of one and two device
// pixels per pixel, with a disabled look made from its own normal one: a faint copy. Left to
// the style, some pictures come out as a solid tile that looks enabled.
QIcon withFadedDisabledState(const QIcon& icon, QSize shown) {
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap normal = icon.pixmap(shown, ratio);
        QPixmap faded(normal.size());
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, normal);
        painter.end();
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(faded, QIcon::Disabled);
    }
    return result;
}

} // namespace

void TForm1::setUpWindow() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(795, 562);
    // The design's place, unless the window would not wholly fit there: on a small screen, or
    // one that a scale factor makes smaller in the window's pixels, the Start button and the
    // progress bar would lie below its edge. Then it moves inside the screen's free area.
    move(249, 113);
    if (const QScreen* shownOn = screen(); shownOn != nullptr) {
        move(keepOnScreen(pos(), size(), shownOn->availableGeometry()));
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), CornerEllipse / 2.0,
                           CornerEllipse / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    applySkin();
    // The design's pixel heights assume a narrow sans-serif face: the first installed face of
    // such widths, at the design's size or a pixel less, with which every caption fits.
    chooseWindowFont(*this,
                     {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")},
                     {11, 10});
    // Labels size themselves to their text, as the design's labels did.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->ensurePolished();
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    }
    ui->addButton->setEnabled(true);
    ui->appLabel->setVisible(true);
    // The captions sit inside their buttons and in front of the picture.
    for (QLabel* label : {ui->addLabel, ui->trimLabel, ui->cropLabel, ui->effectLabel,
                          ui->aboutLabel, ui->helpLabel}) {
        label->move(20, 42);
        label->raise();
    }
    new WindowDrag(*ui->suiImagePanel1, *this);
    new FocusRing(*this);

    // The name editor lives in the list and is placed by code when a row's name is edited.
    listEdit = new QLineEdit(ui->listview);
    listEdit->setObjectName(QStringLiteral("listEdit"));
    listEdit->setAccessibleName(QStringLiteral("Destination file name"));
    listEdit->setText(QStringLiteral(" "));
    listEdit->hide();
}

void TForm1::applySkin() {
    const QString skin = services_.exeDir + QStringLiteral("/skin/");
    QFile styleSheet(skin + QStringLiteral("movaro.qss"));
    if (styleSheet.open(QIODevice::ReadOnly)) {
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    }
    QStyle* style = this->style();
    const std::pair<QAbstractButton*, QStyle::StandardPixmap> pictures[] = {
        {ui->minBtn, QStyle::SP_TitleBarMinButton},
        {ui->closeBtn, QStyle::SP_TitleBarCloseButton},
        {ui->addButton, QStyle::SP_DialogOpenButton},
        {ui->trimBtn, QStyle::SP_MediaSeekForward},
        {ui->CropBtn, QStyle::SP_FileDialogDetailedView},
        {ui->effectBtn, QStyle::SP_MediaVolume},
        {ui->aboutBtn, QStyle::SP_MessageBoxInformation},
        {ui->helpBtn, QStyle::SP_DialogHelpButton},
        {ui->previewBtn, QStyle::SP_MediaPlay},
        {ui->pauseBtn, QStyle::SP_MediaPause},
        {ui->stopBtn, QStyle::SP_MediaStop},
        {ui->snapshotBtn, QStyle::SP_DialogSaveButton},
        {ui->shotDirButton, QStyle::SP_DirOpenIcon},
        {ui->settingBtn, QStyle::SP_FileDialogContentsView},
        {ui->logBtn, QStyle::SP_FileDialogListView},
    };
    for (QAbstractButton* big :
         {ui->addButton, ui->trimBtn, ui->CropBtn, ui->effectBtn, ui->aboutBtn, ui->helpBtn}) {
        big->setIconSize(QSize(32, 32));
    }
    for (const auto& [button, picture] : pictures) {
        button->setIcon(withFadedDisabledState(style->standardIcon(picture), button->iconSize()));
    }
    // The Start button is a picture: the normal one here, the disabled one set by the run.
    startPictureNormal_ = skin + QStringLiteral("start.png");
    setStartDisabledPicture(skin + QStringLiteral("start-a.bmp"));
}

void TForm1::setStartDisabledPicture(const QString& file) {
    QIcon icon;
    addSkinPicture(icon, startPictureNormal_, QIcon::Normal);
    addSkinPicture(icon, file, QIcon::Disabled);
    ui->startButton->setIcon(icon);
    ui->startButton->setIconSize(ui->startButton->size());
}
