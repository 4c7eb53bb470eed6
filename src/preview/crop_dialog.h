#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TCropFrm;
}
class CropPicture;
class QImage;
struct TStartRecord;

// The crop and aspect dialog: the zoom mode and the pixels cut from each edge of one job's
// source. It only shows and collects values; the job changes when the caller stores them
// after OK.
class TCropFrm final : public QDialog {
    Q_OBJECT

public:
    explicit TCropFrm(QWidget* parent = nullptr);
    ~TCropFrm() override;

    // The zoom choice and the four edges as the job holds them; an empty edge shows 0.
    void loadFrom(const TStartRecord& record);
    // The zoom choice and the edges into the job; an edge at 0 becomes empty.
    void storeInto(TStartRecord& record) const;

    // Reset: no crop, "Keep Original". Only the dialog changes.
    void suiButton1Click();

    // The source's picture beside the values, with the crop drawn over it as they change:
    // a text while it is taken (or why there is none), then the frame itself.
    void showPictureText(const QString& text);
    void showPicture(const QImage& frame);
    CropPicture* picture() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edgesChanged();

    std::unique_ptr<Ui::TCropFrm> ui;
};
