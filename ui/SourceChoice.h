#pragma once

#include "ListingWatch.h"
#include "SoundSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QActionGroup;
class QMenu;

// The user's choice of what the window records, as entries of a context menu in groups: the
// two defaults (the microphone, what the computer plays), then every input, every output and
// every playing program, each by the name people see in their sound settings. The current one
// is checked, also while it is not there. The groups follow the sources listed (setListing),
// also in a menu that is open.
class SourceChoice : public QObject {
    Q_OBJECT

public:
    explicit SourceChoice(QObject* parent = nullptr);

    // The source's name as the menu and the window show it.
    static QString nameOf(const tessaril::SoundSource& source);

    // Adds the entries to the end of `menu`, kept current for as long as it is open.
    void addTo(QMenu* menu);
    void setCurrent(const tessaril::SoundSource& source);
    void setListing(const tessaril::SourceListing& listing);

signals:
    // The user picked another source.
    void chosen(const tessaril::SoundSource& source);

private:
    void fill(QMenu* menu);
    void addEntry(QMenu* menu, const tessaril::SoundSource& source, const QString& text);
    void addNote(QMenu* menu, const QString& text);

    tessaril::SourceListing listing;
    tessaril::SoundSource current;
    QPointer<QMenu> open;            // the menu the entries are in, while it is shown
    QActionGroup* group;             // owned by this object; the entries of the open menu
    std::vector<QAction*> added;     // what fill() put into the open menu (owned by the menu)
    std::vector<tessaril::SoundSource> entrySources;  // the source of each checkable entry, by its data
};
