#include "SourceChoice.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

using tessaril::SourceKind;

SourceChoice::SourceChoice(QObject* parent)
    : QObject(parent), group(new QActionGroup(this)), microphone(group->addAction(nameOf(SourceKind::Input))),
      playback(group->addAction(nameOf(SourceKind::Playback)))
{
    group->setExclusive(true);
    for (QAction* entry : {microphone, playback})
        entry->setCheckable(true);
    microphone->setChecked(true);
    connect(group, &QActionGroup::triggered, this,
            [this](QAction* picked) { emit chosen(picked == playback ? SourceKind::Playback : SourceKind::Input); });
}

QString SourceChoice::nameOf(SourceKind source)
{
    return source == SourceKind::Playback ? QStringLiteral("What's playing") : QStringLiteral("Microphone");
}

void SourceChoice::addTo(QMenu* menu) const
{
    menu->addAction(microphone);
    menu->addAction(playback);
}

void SourceChoice::setCurrent(SourceKind source)
{
    action(source)->setChecked(true);
}

QAction* SourceChoice::action(SourceKind source) const
{
    return source == SourceKind::Playback ? playback : microphone;
}
