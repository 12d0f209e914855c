#pragma once

class QAccessibleEvent;

// Keeps what a screen reader hears to what a person can follow. Changes the program makes on
// its own many times a second (a log's new line, with the caret and scroll bar that move
// along with it) raise a burst of accessibility events each; while a Hold is in scope those
// events are dropped, and the code that made the change announces it once itself.
class AccessibilityGate {
public:
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    static void filter(QAccessibleEvent* event);
    static void install();

    static inline int holds = 0;  // Holds in scope
};
