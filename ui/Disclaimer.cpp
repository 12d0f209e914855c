/*
 * Asks for consent through a message box on the stack and reduces the answer to a bool.
 */
#include "Disclaimer.h"

#include <QMessageBox>

bool acceptDisclaimer(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("THIS SOFTWARE IS PROVIDED IN AN \"AS IS\" CONDITION. NO WARRANTIES!!!"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("Disclaimer"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    // exec() runs a nested event loop, so timers keep firing until the box closes.
    return box.exec() == QMessageBox::Ok;
}
