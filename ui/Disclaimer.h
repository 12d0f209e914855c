#pragma once

class QWidget;

// Shows the modal warning that the program comes without warranty. Returns true for
// OK (Return), false for Cancel (Escape, or closing the box).
bool acceptDisclaimer(QWidget* parent);
