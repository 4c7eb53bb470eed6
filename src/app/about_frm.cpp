#include "app/about_frm.h"

#include "ui_about_frm.h"

#include "app/skin_picture.h"
#include "platform/accessible_names.h"
#include "platform/url_opener.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <QWindow>

namespace {

constexpr int BelowMainWindowTop = 94;

const QString LinkBlue = QStringLiteral("color: #0000ff;");
const QString LinkRed = QStringLiteral("color: #ff0000;");

} // namespace

AboutLinks AboutLinks::configured() {
    return {QStringLiteral(MOVARO_SUPPORT_URL), QStringLiteral(MOVARO_SITE_URL),
            QStringLiteral(MOVARO_PRODUCT_URL)};
}

TaboutFrm::TaboutFrm(UrlOpener& opener, const AboutLinks& links, const QString& bannerFile,
                     QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TaboutFrm>())
    , opener_(opener)
    , links_(links) {
    ui->setupUi(this);
    // The title bar is our own, so the system adds no menu and no other buttons.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(ui->titleBar->text());
    setFixedSize(444, 345);
    setModal(true);

    // The banner at twice the resolution where the screen has two device pixels per pixel.
    ui->Image1->setPixmap(skinPixmap(bannerFile, devicePixelRatioF()));
    ui->supportLabel->setText(links_.support);
    ui->HomepageLabel->setText(links_.site);
    // A build that names no page shows no placeholder address.
    ui->Label2->setVisible(!links_.support.isEmpty());
    ui->supportLabel->setVisible(!links_.support.isEmpty());
    ui->Label3->setVisible(!links_.site.isEmpty());
    ui->HomepageLabel->setVisible(!links_.site.isEmpty());
    for (QLabel* link : {ui->supportLabel, ui->HomepageLabel, ui->helpLabel}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(LinkBlue);
        link->installEventFilter(this);
    }
    ui->titleBar->installEventFilter(this);
    connect(ui->closeButton, &QToolButton::clicked, this, &QDialog::reject);
    giveAccessibleNames(*this);
}

TaboutFrm::~TaboutFrm() = default;

void TaboutFrm::placeOn(const QWidget& mainWindow) {
    const QRect main = mainWindow.frameGeometry();
    // Integer division truncates towards zero, also for a main window narrower than us.
    move(main.left() + (main.width() - width()) / 2, main.top() + BelowMainWindowTop);
}

void TaboutFrm::supportLabelClick() {
    opener_.openUrl(QUrl(links_.support));
}

void TaboutFrm::HomepageLabelClick() {
    opener_.openUrl(QUrl(links_.productPage.isEmpty() ? links_.site : links_.productPage));
}

void TaboutFrm::helpLabelClick() {
    if (openHelp_) {
        openHelp_();
    }
}

bool TaboutFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->titleBar && event->type() == QEvent::MouseButtonPress) {
        // The dialog has no system frame: the window manager moves it while the button is held.
        if (QWindow* window = windowHandle()) {
            window->startSystemMove();
        }
        return true;
    }
    auto* link = qobject_cast<QLabel*>(watched);
    if (link == ui->supportLabel || link == ui->HomepageLabel || link == ui->helpLabel) {
        switch (event->type()) {
        case QEvent::Enter:
            link->setStyleSheet(LinkRed);
            break;
        case QEvent::Leave:
            link->setStyleSheet(LinkBlue);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                if (link == ui->supportLabel) {
                    supportLabelClick();
                } else if (link == ui->HomepageLabel) {
                    HomepageLabelClick();
                } else {
                    helpLabelClick();
                }
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
