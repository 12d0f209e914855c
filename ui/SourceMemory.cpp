/*
 * Keeps the picked source as three settings under one prefix, with the default input kept as no
 * settings at all. load() answers a kind it cannot read with a default-made source, so a first
 * start and a damaged store both give the default input.
 */
#include "SourceMemory.h"

#include "ProgramSettings.h"

#include <QSettings>

namespace {

const QString KindKey = QStringLiteral("source/kind");
const QString NameKey = QStringLiteral("source/name");
const QString ShownKey = QStringLiteral("source/shown");

using ProgramSettings::Application;
using ProgramSettings::Organisation;

}  // namespace

tessaril::SoundSource SourceMemory::load()
{
    const QSettings kept(QSettings::NativeFormat, QSettings::UserScope, Organisation, Application);
    const auto kind = tessaril::kindNamed(kept.value(KindKey).toString().toStdString());
    if (!kind)
        return {};
    const std::string name = kept.value(NameKey).toString().toStdString();
    if (name.empty() && *kind == tessaril::SourceKind::Program)
        return {};  // a program is always named: what is kept is damaged
    return tessaril::SoundSource(*kind, name, kept.value(ShownKey).toString().toStdString());
}

void SourceMemory::save(const tessaril::SoundSource& source)
{
    QSettings kept(QSettings::NativeFormat, QSettings::UserScope, Organisation, Application);
    if (source == tessaril::SoundSource()) {
        // Removing the prefix takes the kind, name and shown keys below it along.
        kept.remove(QStringLiteral("source"));  // nothing kept: the default input
        return;
    }
    // Kept as the word kindNamed() must recognise in load(). The size is passed too, so no
    // terminating zero is relied on.
    kept.setValue(KindKey, QString::fromUtf8(tessaril::namesOf(source.kind).word.data(),
                                             static_cast<qsizetype>(tessaril::namesOf(source.kind).word.size())));
    kept.setValue(NameKey, QString::fromStdString(source.name));
    kept.setValue(ShownKey, QString::fromStdString(source.shown));
}
