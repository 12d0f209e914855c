// The context menu's choice of source on its own: its groups, the entry checked, a source
// picked, and a menu that follows the sources listed while it is open.

#include "SourceChoice.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using tessaril::SoundSource;
using tessaril::SourceKind;

// Each test gives a SourceChoice a listing built from sample sources, lets it fill a QMenu, then
// reads the menu back as plain strings or looks an entry up by its text. The menus are filled,
// read and triggered without being popped up. Declaring the metatype lets a SoundSource travel in
// a QVariant, which the data table's column and the recorded signal arguments both need.
Q_DECLARE_METATYPE(tessaril::SoundSource)

namespace {

tessaril::SourceListing listing(std::vector<SoundSource> sources)
{
    // Sets reachable itself, so even an empty list of sources stands for a running server. The "no
    // sound server" row uses a default-constructed listing instead.
    tessaril::SourceListing l;
    l.reachable = true;
    l.sources = std::move(sources);
    return l;
}

// The third argument is the text the menu shows; the second never appears in the expected menus.
const SoundSource Usb(SourceKind::Input, "alsa_input.usb", "USB Microphone");
const SoundSource Hdmi(SourceKind::Playback, "alsa_output.hdmi", "HDMI");
const SoundSource Firefox(SourceKind::Program, "Firefox", "Firefox");

// The check mark becomes part of the string, so one list comparison covers order, wording and
// which entry is checked. Group titles are actions too and are listed with the rest.
QStringList texts(const QMenu& menu)
{
    QStringList all;
    for (const QAction* action : menu.actions())
        all << (action->isChecked() ? QStringLiteral("[x] ") : QString()) + action->text();
    return all;
}

// Matches the bare text, without the "[x] " that texts() adds. Returns null when nothing matches,
// and the callers dereference the result at once, so they must ask for an entry the menu has.
QAction* entry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

}  // namespace

class SourceChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void groupsAndTheCurrentOne_data();
    void groupsAndTheCurrentOne();
    void pickingTellsTheSource();
    void openMenuFollowsTheListing();
};

void SourceChoiceTest::groupsAndTheCurrentOne_data()
{
    QTest::addColumn<tessaril::SourceListing>("listed");
    QTest::addColumn<SoundSource>("current");
    QTest::addColumn<QStringList>("menu");
    const tessaril::SourceListing all = listing({Usb, Hdmi, Firefox});
    QTest::newRow("the default input") << all << SoundSource() << QStringList{
        "[x] Microphone", "What's playing", "Inputs", "USB Microphone", "Outputs", "HDMI", "Programs", "Firefox"};
    QTest::newRow("a program") << all << Firefox << QStringList{
        "Microphone", "What's playing", "Inputs", "USB Microphone", "Outputs", "HDMI", "Programs", "[x] Firefox"};
    // Usb is current but the listing holds only Hdmi: the choice still gets a checked entry in its
    // own group, made from its shown text plus a note, and the empty program group gets a line
    // saying so.
    QTest::newRow("the picked input unplugged, no program playing")
        << listing({Hdmi}) << Usb
        << QStringList{"Microphone", "What's playing", "Inputs", "[x] USB Microphone (not there)", "Outputs", "HDMI",
                       "Programs", "No program is playing"};
    QTest::newRow("the picked program not playing") << listing({Usb}) << Firefox << QStringList{
        "Microphone", "What's playing", "Inputs", "USB Microphone", "Outputs", "No output", "Programs",
        "[x] Firefox (not playing)"};
    // Without a server the group titles go as well, leaving the two defaults and one note.
    tessaril::SourceListing noServer;
    QTest::newRow("no sound server") << noServer << SoundSource(SourceKind::Playback) << QStringList{
        "Microphone", "[x] What's playing", "The sound server is not there: only the defaults can be chosen"};
    tessaril::SourceListing inputsOnly = listing({Usb});
    // The text in missing comes last and word for word, after groups that are still filled as
    // usual.
    inputsOnly.missing = "Qt Multimedia cannot record what an output or a program plays";
    QTest::newRow("a build that records inputs only") << inputsOnly << SoundSource() << QStringList{
        "[x] Microphone", "What's playing", "Inputs", "USB Microphone", "Outputs", "No output", "Programs",
        "No program is playing", "Qt Multimedia cannot record what an output or a program plays"};
}

void SourceChoiceTest::groupsAndTheCurrentOne()
{
    QFETCH(tessaril::SourceListing, listed);
    QFETCH(SoundSource, current);
    QFETCH(QStringList, menu);
    SourceChoice choice;
    // Here listing and current source are both set before the menu is filled;
    // openMenuFollowsTheListing changes them afterwards.
    choice.setListing(listed);
    choice.setCurrent(current);
    QMenu shown;
    choice.addTo(&shown);
    QCOMPARE(texts(shown), menu);
    // Only the sources can be picked: titles and notes cannot.
    for (QAction* action : shown.actions())
        QCOMPARE(action->isCheckable(), action->isEnabled() && !action->isSeparator());
}

void SourceChoiceTest::pickingTellsTheSource()
{
    SourceChoice choice;
    choice.setListing(listing({Usb, Hdmi, Firefox}));
    QSignalSpy chosen(&choice, &SourceChoice::chosen);
    for (int round = 0; round < 2; ++round) {  // a second menu, after the first one went
        QMenu shown;
        choice.addTo(&shown);
        entry(shown, QStringLiteral("HDMI"))->trigger();
    }
    // One emission for each menu's trigger; a higher count would mean that a single pick was told
    // more than once.
    QCOMPARE(chosen.count(), 2);
    const auto picked = chosen.first().first().value<SoundSource>();
    QCOMPARE(picked, Hdmi);
    QCOMPARE(picked.shown, Hdmi.shown);  // kept with the choice, for when it is not there
}

void SourceChoiceTest::openMenuFollowsTheListing()
{
    SourceChoice choice;
    QMenu shown;
    shown.addAction(QStringLiteral("Copy"));  // a log's own entries stay first
    choice.setListing(listing({Hdmi}));
    choice.addTo(&shown);
    // The menu was filled with Hdmi alone. It must now gain the USB and Firefox entries without a
    // second addTo, and keep "Copy" in first place.
    choice.setListing(listing({Usb, Hdmi, Firefox}));
    QCOMPARE(texts(shown), (QStringList{"Copy", "[x] Microphone", "What's playing", "Inputs", "USB Microphone",
                                        "Outputs", "HDMI", "Programs", "Firefox"}));
    choice.setCurrent(Usb);
    // Entries are looked up after the change, so the check holds whether actions are reused or
    // made anew.
    QVERIFY(entry(shown, QStringLiteral("USB Microphone"))->isChecked());
    QVERIFY(!entry(shown, QStringLiteral("Microphone"))->isChecked());
}

QTEST_MAIN(SourceChoiceTest)
#include "SourceChoiceTest.moc"
