/*
 * Builds a run of menu entries from the last listing and the current source, and turns a picked
 * entry back into its source. setCurrent() and setListing() store their value and, while a menu is
 * open, have fill() rebuild the run. An entry carries only its index into entrySources, so the
 * actions and that list have to be made and emptied together.
 */
#include "SourceChoice.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <array>

using tessaril::SoundSource;
using tessaril::SourceKind;

namespace {

struct Group {
    SourceKind kind;
    const char* title;
    const char* none;  // said when the group is empty
};

constexpr std::array<Group, 3> Groups{{
    {SourceKind::Input, "Inputs", "No input"},
    {SourceKind::Playback, "Outputs", "No output"},
    {SourceKind::Program, "Programs", "No program is playing"},
}};

}  // namespace

SourceChoice::SourceChoice(QObject* parent) : QObject(parent), group(new QActionGroup(this))
{
    group->setExclusive(true);
    // triggered follows a pick, not the setChecked() in addEntry(), so filling the menu does not
    // emit chosen().
    connect(group, &QActionGroup::triggered, this, [this](QAction* picked) {
        const auto entry = static_cast<std::size_t>(picked->data().toInt());
        if (entry < entrySources.size())
            emit chosen(entrySources[entry]);
    });
}

QString SourceChoice::nameOf(const SoundSource& source)
{
    return QString::fromStdString(tessaril::shownName(source));
}

void SourceChoice::addTo(QMenu* menu)
{
    added.clear();  // those were the earlier menu's, which took them along
    open = menu;
    // The actions die with their menu, so their pointers are dropped here; open is a QPointer and
    // becomes null by itself.
    connect(menu, &QObject::destroyed, this, [this] { added.clear(); });
    fill(menu);
}

void SourceChoice::setCurrent(const SoundSource& source)
{
    current = source;
    if (open)
        fill(open);
}

void SourceChoice::setListing(const tessaril::SourceListing& now)
{
    listing = now;
    if (open)
        fill(open);
}

// (Re)makes this object's part of the menu, at its end.
void SourceChoice::fill(QMenu* menu)
{
    for (QAction* action : added) {
        menu->removeAction(action);
        delete action;
    }
    added.clear();
    entrySources.clear();

    for (const SourceKind kind : {SourceKind::Input, SourceKind::Playback})
        addEntry(menu, SoundSource(kind), nameOf(SoundSource(kind)));
    if (!listing.reachable)
        addNote(menu, QStringLiteral("The sound server is not there: only the defaults can be chosen"));
    for (const Group& kindGroup : Groups) {
        std::vector<SoundSource> members;
        std::copy_if(listing.sources.begin(), listing.sources.end(), std::back_inserter(members),
                     [&](const SoundSource& s) { return s.kind == kindGroup.kind; });
        const bool currentHere = current.kind == kindGroup.kind && !current.followsDefault();
        const bool currentListed = std::find(members.begin(), members.end(), current) != members.end();
        // Without the server an empty list proves nothing, so the group is left out unless the
        // current source belongs to it. With the current input unlisted and nothing else known,
        // Inputs appears with that one entry, while Outputs and Programs are skipped.
        if (members.empty() && !currentHere && !listing.reachable)
            continue;
        QAction* title = menu->addSection(QString::fromLatin1(kindGroup.title));
        added.push_back(title);
        for (const SoundSource& member : members)
            addEntry(menu, member, nameOf(member));
        if (currentHere && !currentListed)
            addEntry(menu, current,
                     kindGroup.kind == SourceKind::Program ? QStringLiteral("%1 (not playing)").arg(nameOf(current))
                                                           : QStringLiteral("%1 (not there)").arg(nameOf(current)));
        else if (members.empty())
            addNote(menu, QString::fromLatin1(kindGroup.none));
    }
    if (!listing.missing.empty())
        addNote(menu, QString::fromStdString(listing.missing));
}

void SourceChoice::addEntry(QMenu* menu, const SoundSource& source, const QString& text)
{
    QAction* entry = menu->addAction(text);
    entry->setCheckable(true);
    // Taken before the push_back below, so it is this entry's own place: the two defaults get 0
    // and 1, the first listed source 2. Titles and notes take no index.
    entry->setData(static_cast<int>(entrySources.size()));
    entry->setChecked(source == current);
    group->addAction(entry);
    entrySources.push_back(source);
    added.push_back(entry);
}

void SourceChoice::addNote(QMenu* menu, const QString& text)
{
    QAction* note = menu->addAction(text);
    note->setEnabled(false);
    added.push_back(note);
}
