// What libpulse's failures tell a user who hears nothing.

#include "PulseTrouble.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <gtest/gtest.h>

using tessaril::Trouble;

TEST(PulseTrouble, EachFailureIsAReasonAUserCanActOn)
{
    struct Case {
        int error;
        Trouble expected;
    };
    const Case cases[] = {
        {PA_ERR_CONNECTIONREFUSED, Trouble::NoServer},     // no server listens
        {PA_ERR_CONNECTIONTERMINATED, Trouble::NoServer},  // it went away
        {PA_ERR_TIMEOUT, Trouble::NoServer},               // it hangs
        {PA_ERR_NOENTITY, Trouble::NoDevice},              // no such source
        {PA_ERR_KILLED, Trouble::NoDevice},                // the source went while recorded
        {PA_ERR_ACCESS, Trouble::AccessDenied},
        {PA_ERR_BUSY, Trouble::DeviceInUse},
        {PA_ERR_NOTSUPPORTED, Trouble::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessaril::pulseTrouble(c.error), c.expected) << pa_strerror(c.error);
}
