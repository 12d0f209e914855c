#include "SourceChoice.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

using tessaril::SourceKind;

SourceChoice::SourceChoice(QObject* parent) : QObject(parent), group(new QActionGroup(this))
{
    group->setExclusive(true);
    for (const tessaril::SourceNames& source : tessaril::Sources) {
        QAction* entry = group->addAction(nameOf(source.kind));
        entry->setCheckable(true);
        entry->setData(static_cast<int>(source.kind));
        entries.push_back(entry);
    }
    entries.front()->setChecked(true);
    connect(group, &QActionGroup::triggered, this,
            [this](QAction* picked) { emit chosen(static_cast<SourceKind>(picked->data().toInt())); });
}

QString SourceChoice::nameOf(SourceKind source)
{
    const std::string_view name = tessaril::namesOf(source).shown;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void SourceChoice::addTo(QMenu* menu) const
{
    for (QAction* entry : entries)
        menu->addAction(entry);
}

void SourceChoice::setCurrent(SourceKind source)
{
    for (QAction* entry : entries)
        if (static_cast<SourceKind>(entry->data().toInt()) == source)
            entry->setChecked(true);
}
