#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

// The frames of a window: a change on screen waits for the next frame, and at the frame
// everything that changed since the last one is drawn in one paint pass and handed to the
// display server once. Clients (the level meters) ask to draw with the next frame; a paced
// window's own repaints (a log's new line, text the user typed) wait for it as well. Twenty
// meters stepped by 5 and 10 ms ticks and twenty logs taking a line every 100 ms thus cost
// one paint pass a frame at most, and none while nothing changes.
//
// The clock runs a timer of its own, and only while something waits for a frame: with nothing
// changing on screen it never wakes the program.
class FrameClock : public QObject {
    Q_OBJECT

public:
    static constexpr int FrameIntervalMs = 30;  // about 33 frames per second

    // What a frame draws: something whose changes wait for the next frame.
    class Client {
    public:
        virtual void drawFrame() = 0;
    protected:
        ~Client() = default;
    };

    explicit FrameClock(QObject* parent = nullptr);

    // The clock of meters that were given none; it runs on its own timer.
    static FrameClock& shared();

    // Has the client draw its changes with the next frame; skipped if `owner`, the object
    // the client is part of, is gone by then.
    void schedule(QObject* owner, Client* client);

    // From now on the window (a top-level widget, not owned) is painted only at frames: a
    // repaint asked for between frames waits for the next one and joins its paint pass. On
    // screen that is a wait of at most one frame; to the display server it is one buffer a
    // frame instead of one for every change.
    void paceWindow(QWidget* window);

    // While paused (the paced window cannot be seen) no frame is drawn or asked for: the
    // clock's timer rests, and the clients and repaints that wait go on waiting. Resumed, it
    // draws what waits at once.
    void setPaused(bool paused);

signals:
    // A frame is about to be drawn: what moves by the clock is brought to the frame's time
    // now, and its changes are drawn with this frame.
    void aboutToDraw();

protected:
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool frameNeeded() const;
    void startOwnFrames();
    void drawFrame();
    void paintWindow();

    QBasicTimer frame;
    int frameDelayMs = FrameIntervalMs;  // what the running timer was started with
    QElapsedTimer sinceFrame;             // since the last frame drawn
    struct Scheduled {
        QPointer<QObject> owner;  // null once deleted: the client is skipped
        Client* client;
    };
    std::vector<Scheduled> waiting;
    std::vector<Scheduled> drawing;  // the clients of the frame being drawn
    QPointer<QWidget> paced;
    bool paintWaiting = false;  // the paced window asked for a repaint since the last frame
    bool painting = false;      // the frame's own repaint of the paced window is under way
    bool paused = false;
};
