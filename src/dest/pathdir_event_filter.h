#pragma once

#include <QObject>

class DestinationController;
class QLineEdit;

// Passes the destination box's mouse release, key press and release and focus changes to
// the controller's handlers. It is a child of the line edit; the controller deletes it.
class PathdirEventFilter final : public QObject {
    Q_OBJECT

public:
    PathdirEventFilter(QLineEdit& pathdir, DestinationController& controller);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DestinationController& controller_;
};
