#pragma once

#include "SourceKind.h"

#include <QObject>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;

// The user's choice of what the window records: the microphone or what the computer plays,
// two exclusive entries of a context menu. Nothing is stored: the choice lives as long as the
// window.
class SourceChoice : public QObject {
    Q_OBJECT

public:
    explicit SourceChoice(QObject* parent = nullptr);

    // The source's name as the menu and the window show it.
    static QString nameOf(tessaril::SourceKind source);

    // Adds the two entries to `menu`.
    void addTo(QMenu* menu) const;
    void setCurrent(tessaril::SourceKind source);
    QAction* action(tessaril::SourceKind source) const;

signals:
    // The user picked the other source.
    void chosen(tessaril::SourceKind source);

private:
    QActionGroup* group;  // owned by this object
    QAction* microphone;  // owned by the group
    QAction* playback;    // owned by the group
};
