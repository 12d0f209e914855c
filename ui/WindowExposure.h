#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Whether anybody can see a top-level widget, as its platform tells: once shown, it is out
// of sight while its window is not exposed (unmapped or minimised on X11, minimised on
// Windows, wherever a Wayland compositor stops asking for its frames) or minimised. A
// widget that was never shown has no window yet and counts as in sight: nothing it does
// reaches a screen anyway.
class WindowExposure : public QObject {
    Q_OBJECT

public:
    // Watches `window` (a top-level widget, not owned; outlives the watch).
    explicit WindowExposure(QWidget* window, QObject* parent = nullptr);

    bool isOutOfSight() const { return outOfSight; }

signals:
    void outOfSightChanged(bool outOfSight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QWidget* window;
    QPointer<QWindow> handle;  // the platform window watched for exposure, once there is one
    bool outOfSight = false;
};
