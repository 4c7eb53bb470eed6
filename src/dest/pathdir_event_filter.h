#pragma once

#include <QObject>

class QLineEdit;

// What the destination box's events are handed to; the filter knows no more of its owner.
class PathdirHandlers {
public:
    virtual void pathdirMouseUp() = 0;
    // True when the key was taken, so nothing else sees it.
    virtual bool pathdirKeyPress(int key) = 0;
    virtual void pathdirKeyUp(int key) = 0;
    virtual void pathdirEnter() = 0;
    virtual void pathdirExit() = 0;

protected:
    ~PathdirHandlers() = default;
};

// Passes the destination box's mouse release, key press and release and focus changes to
// the controller's handlers. It is a child of the line edit; the controller deletes it.
class PathdirEventFilter final : public QObject {
    Q_OBJECT

public:
    PathdirEventFilter(QLineEdit& pathdir, PathdirHandlers& controller);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PathdirHandlers& controller_;
};
