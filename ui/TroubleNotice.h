#pragma once

#include "SourceKind.h"
#include "Trouble.h"

#include <QLabel>

// One short line over the drained meters saying why nothing is heard and what to do, while
// the recording cannot be made; hidden otherwise. A screen reader reads it as the window's
// status and is told when it appears.
class TroubleNotice : public QLabel {
    Q_OBJECT

public:
    explicit TroubleNotice(QWidget* parent = nullptr);

    // What a user is told for this reason while recording `source`; empty for none.
    static QString textFor(tessaril::Trouble why, tessaril::SourceKind source);

    void tell(tessaril::Trouble why, tessaril::SourceKind source);
    void clear();
};
