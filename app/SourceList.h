#pragma once

#include "ClientIdentity.h"

// --list-sources: asks the sound server what can be recorded and prints it on standard output,
// one source a line: its kind (input, output, program), the name --source takes and the name
// shown, between tabs; a kind that cannot be offered is said on standard error. Returns the
// exit status: 1 when the server does not answer or the lines cannot be written.
int printSources(const tessaril::ClientIdentity& identity);
