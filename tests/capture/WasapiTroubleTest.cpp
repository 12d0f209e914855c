// What the audio service's failures tell a user who hears nothing.

#include "WasapiTrouble.h"

#include <audioclient.h>

#include <gtest/gtest.h>

using tessaril::SourceKind;
using tessaril::Trouble;
using tessaril::wasapiTrouble;

TEST(WasapiTrouble, EachFailureIsAReasonAUserCanActOn)
{
    struct Case {
        HRESULT result;
        SourceKind source;
        Trouble expected;
    };
    const Case cases[] = {
        {E_ACCESSDENIED, SourceKind::Input, Trouble::AccessDenied},  // the microphone privacy switch
        {AUDCLNT_E_DEVICE_IN_USE, SourceKind::Input, Trouble::DeviceInUse},
        {AUDCLNT_E_DEVICE_INVALIDATED, SourceKind::Input, Trouble::NoDevice},
        {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), SourceKind::Input, Trouble::NoDevice},
        {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), SourceKind::Playback, Trouble::NoDevice},
        {AUDCLNT_E_ENDPOINT_CREATE_FAILED, SourceKind::Input, Trouble::NoDevice},  // wine, with no source
        {AUDCLNT_E_SERVICE_NOT_RUNNING, SourceKind::Input, Trouble::NoServer},
        // wine's driver refuses to capture from an output: only what is played is affected
        {AUDCLNT_E_WRONG_ENDPOINT_TYPE, SourceKind::Playback, Trouble::PlaybackUnsupported},
        {AUDCLNT_E_WRONG_ENDPOINT_TYPE, SourceKind::Input, Trouble::Other},
        {E_OUTOFMEMORY, SourceKind::Input, Trouble::Other},
        // one program: a Windows without process loopback, or an audio service without session
        // lists (wine's), cannot record it; the words for the rest are those of what is played
        {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), SourceKind::Program, Trouble::PlaybackUnsupported},
        {E_NOTIMPL, SourceKind::Program, Trouble::PlaybackUnsupported},
        {E_NOTIMPL, SourceKind::Input, Trouble::Other},
        {E_NOINTERFACE, SourceKind::Program, Trouble::PlaybackUnsupported},
        {AUDCLNT_E_WRONG_ENDPOINT_TYPE, SourceKind::Program, Trouble::PlaybackUnsupported},
        {AUDCLNT_E_DEVICE_IN_USE, SourceKind::Program, Trouble::DeviceInUse},
        {AUDCLNT_E_SERVICE_NOT_RUNNING, SourceKind::Program, Trouble::NoServer},
        {E_ACCESSDENIED, SourceKind::Program, Trouble::Other},  // not the microphone's switch
    };
    for (const Case& c : cases)
        EXPECT_EQ(wasapiTrouble(c.result, c.source), c.expected) << tessaril::hresultText(c.result);
}

TEST(WasapiTrouble, TheLogNamesTheCode)
{
    EXPECT_EQ(tessaril::hresultText(E_ACCESSDENIED), "E_ACCESSDENIED (0x80070005)");
    EXPECT_EQ(tessaril::hresultText(static_cast<HRESULT>(0x8007000EL)), "HRESULT 0x8007000E");
}
