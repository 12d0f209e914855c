#pragma once

#include "SourceKind.h"

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QActionGroup;
class QMenu;

// The user's choice of what the window records: one of the sources (the microphone, what the
// computer plays), exclusive entries of a context menu. Nothing is stored: the choice lives as
// long as the window.
class SourceChoice : public QObject {
    Q_OBJECT

public:
    explicit SourceChoice(QObject* parent = nullptr);

    // The source's name as the menu and the window show it.
    static QString nameOf(tessaril::SourceKind source);

    // Adds the entries to `menu`.
    void addTo(QMenu* menu) const;
    void setCurrent(tessaril::SourceKind source);

signals:
    // The user picked another source.
    void chosen(tessaril::SourceKind source);

private:
    QActionGroup* group;             // owned by this object
    std::vector<QAction*> entries;   // owned by the group, in the order of tessaril::Sources
};
