#pragma once

#include "Trouble.h"

#include <QMetaType>

// The reason nothing is recorded, as the signal spies on WaveInput::cannotRecord hold it.
Q_DECLARE_METATYPE(tessaril::Trouble)
