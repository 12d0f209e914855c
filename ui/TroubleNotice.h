#pragma once

#include "SoundSource.h"
#include "Trouble.h"

#include <QLabel>

// One short line over the drained meters saying why nothing is heard and what to do, while
// the recording cannot be made; hidden otherwise. A screen reader reads it as the window's
// status and is told when it appears.
class TroubleNotice : public QLabel {
    Q_OBJECT

public:
    explicit TroubleNotice(QWidget* parent = nullptr);

    // What a user is told for this reason while recording `source`, in the words of its kind
    // and by its name where it was picked by name; empty for none.
    static QString textFor(tessaril::Trouble why, const tessaril::SoundSource& source);

    // Shows the reason's text, or hides the notice for Trouble::None. A screen reader is
    // alerted only when the text is new, not when the same reason is told again.
    void tell(tessaril::Trouble why, const tessaril::SoundSource& source);
    void clear();
};
