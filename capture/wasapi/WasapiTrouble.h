#pragma once

#include "SourceKind.h"
#include "Trouble.h"

#include <windows.h>

#include <string>

namespace tessaril {

// What a failed WASAPI call's HRESULT means to a user who hears nothing, recording `source`.
Trouble wasapiTrouble(HRESULT result, SourceKind source);
// The HRESULT as the log shows it: its name where it is one of the audio service's, and its
// hex value.
std::string hresultText(HRESULT result);
// The audio service itself is gone (or restarting): an enumerator made before it is of no use,
// and a new one is needed.
bool serviceGone(HRESULT result);

}  // namespace tessaril
