#include "WaveInput.h"

#include <QAudioSource>

WaveInput::WaveInput(QObject* parent) : QObject(parent) {}

WaveInput::~WaveInput()
{
    close();
}

bool WaveInput::open()
{
    return false;
}

void WaveInput::close() {}

bool WaveInput::isOpen() const
{
    return source != nullptr;
}

void WaveInput::readAvailable() {}

void WaveInput::onStateChanged() {}
