#pragma once

#include "ClientIdentity.h"

#include <pulse/proplist.h>

namespace tessaril {

// Names the program in `properties` as mixers show it: its name and icon, and the application
// id under which the server keeps the user's choice of input for it.
inline void nameTheProgram(pa_proplist* properties, const ClientIdentity& identity)
{
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
    if (!identity.applicationId.empty()) {
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, identity.applicationId.c_str());
    }
    if (!identity.version.empty())
        pa_proplist_sets(properties, PA_PROP_APPLICATION_VERSION, identity.version.c_str());
}

}  // namespace tessaril
