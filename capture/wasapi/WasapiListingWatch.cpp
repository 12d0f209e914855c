/*
 * Keeps an up-to-date list of recordable endpoints and programs, built on a worker thread that
 * rebuilds the whole list each round rather than patching it. Notifications carry no data into the
 * list: they wake the thread, and an endpoint change also sets `endpointsMoved`, which makes the
 * round renew its session registrations. A round gets an enumerator if it has none, lists,
 * compares with the last list told and then waits. When the audio service is gone, the enumerator
 * and the registrations made through it are dropped together, and a later round starts afresh.
 */
#include "WasapiListingWatch.h"

#include "ComApartment.h"
#include "EndpointNotifications.h"
#include "PlayingSessions.h"
#include "ProgramName.h"
#include "SessionNotifications.h"
#include "WasapiTrouble.h"
#include "WideText.h"

#include <audioclient.h>

#include <algorithm>
#include <cctype>

namespace tessaril {

namespace {

// PKEY_Device_FriendlyName, spelled out to need no import library: the name the sound
// settings show ("Speakers (USB Audio)").
constexpr PROPERTYKEY FriendlyName{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// Said where programs are not offered because Windows cannot tell which ones play.
constexpr char NoSessionList[] = "This Windows does not tell which programs are playing, so one program's sound "
                                 "cannot be recorded alone.";

// Returns an empty string when the store cannot be opened or holds no wide string under that key,
// so the endpoint is still listed, by its id.
std::string friendlyName(IMMDevice* device)
{
    ComPointer<IPropertyStore> properties;
    if (FAILED(device->OpenPropertyStore(STGM_READ, properties.put())))
        return {};
    PROPVARIANT value;
    // Initialised first because PropVariantClear() below runs even when GetValue() failed.
    PropVariantInit(&value);
    std::string name;
    if (SUCCEEDED(properties->GetValue(FriendlyName, &value)) && value.vt == VT_LPWSTR)
        name = utf8(value.pwszVal);
    PropVariantClear(&value);
    return name;
}

// Serves only as a sort key. The cast to unsigned char is needed because std::tolower() is
// undefined for negative values, which the bytes of non-ASCII UTF-8 are where char is signed.
std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::unique_ptr<ListingWatch> makeListingWatch()
{
    return std::make_unique<WasapiListingWatch>();
}

WasapiListingWatch::WasapiListingWatch(std::shared_ptr<AudioService> service) : service(std::move(service)) {}

WasapiListingWatch::~WasapiListingWatch()
{
    stop();
}

bool WasapiListingWatch::start(const ClientIdentity&, Changed told)
{
    // An earlier run is stopped before `changed` is replaced, since run() calls it from the worker
    // thread.
    stop();
    changed = std::move(told);
    return worker.start([this] { run(); });
}

void WasapiListingWatch::stop()
{
    worker.stop();
}

void WasapiListingWatch::run()
{
    // Declared first so that it is destroyed last, after the COM objects below are released.
    const ComApartment apartment;
    endpointNotifications = new EndpointNotifications(eRender, [this](bool) {
        endpointsMoved = true;
        worker.wakeUp();
    });
    sessionNotifications = new SessionNotifications([this] { worker.wakeUp(); });
    std::optional<SourceListing> told;
    while (!worker.stopping()) {
        // While this fails the enumerator stays null, list() returns a default listing, and the
        // next round tries again.
        if (!enumerator && SUCCEEDED(service->makeEnumerator(enumerator))) {
            endpointsRegistered = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(endpointNotifications));
            // A new enumerator has no sessions watched yet, so the first round must call
            // watchSessions() without waiting for a change.
            endpointsMoved = true;
        }
        // The flag is cleared before the outputs are read: a change arriving meanwhile sets it
        // again and is handled in the next round.
        if (enumerator && endpointsMoved.exchange(false))
            watchSessions();
        const SourceListing listing = list();
        if (!told || !sameListing(*told, listing)) {
            changed(listing);
            told = listing;
        }
        WaitForSingleObject(worker.wakeEvent(), PollMs);
    }
    // Unregisters both callback objects while they still exist; only then are this thread's own
    // references to them released.
    forgetEnumerator();
    sessionNotifications->Release();
    endpointNotifications->Release();
}

SourceListing WasapiListingWatch::list()
{
    SourceListing listing;
    if (!enumerator)
        return listing;
    listing.reachable = true;
    listEndpoints(eCapture, SourceKind::Input, listing);
    listEndpoints(eRender, SourceKind::Playback, listing);
    if (listing.reachable)
        listPrograms(listing);
    // A service lost halfway discards what was already gathered: inputs listed before the outputs
    // failed are not told as if they were the whole list.
    if (!listing.reachable) {
        forgetEnumerator();  // made again on the next round, once the service is back
        listing = {};
    }
    return listing;
}

void WasapiListingWatch::listEndpoints(EDataFlow flow, SourceKind kind, SourceListing& listing)
{
    ComPointer<IMMDeviceCollection> endpoints;
    UINT count = 0;
    HRESULT result = enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, endpoints.put());
    if (SUCCEEDED(result))
        result = endpoints->GetCount(&count);
    if (FAILED(result)) {
        // Combined with the earlier value so that a second call cannot turn a lost service back
        // into a reachable one. Any other failure just leaves this flow's endpoints out.
        listing.reachable = listing.reachable && !serviceGone(result);
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        ComPointer<IMMDevice> endpoint;
        wchar_t* id = nullptr;
        // An endpoint can vanish between the count and this call; it is skipped and the rest are
        // still listed.
        if (FAILED(endpoints->Item(i, endpoint.put())) || FAILED(endpoint->GetId(&id)))
            continue;
        std::string name = takeUtf8(id);
        std::string shown = friendlyName(endpoint.get());
        listing.sources.emplace_back(kind, std::move(name), std::move(shown));
    }
}

// Adds one source per program, however many sessions it has. When programs cannot be listed,
// `missing` says why and the endpoints already in the listing stay.
void WasapiListingWatch::listPrograms(SourceListing& listing)
{
    listing.missing = service->processLoopbackMissing();
    if (!listing.missing.empty())
        return;
    const PlayingSessions found = playingSessions(enumerator.get(), *service);
    if (FAILED(found.result)) {
        listing.missing = NoSessionList;
        return;
    }
    std::vector<SoundSource> programs;
    for (const PlayingSession& session : found.sessions) {
        const auto same = [&](const SoundSource& program) { return sameProgram(program.name, session.program); };
        const auto listed = std::find_if(programs.begin(), programs.end(), same);
        if (listed == programs.end())
            programs.emplace_back(SourceKind::Program, session.program, session.shown);
        else if (listed->shown == listed->name)
            listed->shown = session.shown;  // a session with a name of its own names the program
    }
    // In an order that does not change as sessions come and go.
    std::sort(programs.begin(), programs.end(), [](const SoundSource& a, const SoundSource& b) {
        // Case is ignored, so "alpha" comes before "Beta"; programs shown alike are ordered by
        // `name`.
        return std::make_pair(lowered(a.shown), a.name) < std::make_pair(lowered(b.shown), b.name);
    });
    listing.sources.insert(listing.sources.end(), programs.begin(), programs.end());
}

void WasapiListingWatch::watchSessions()
{
    // Registrations are rebuilt from nothing, so an output that stayed is not registered twice.
    forgetSessions();
    ComPointer<IMMDeviceCollection> outputs;
    UINT count = 0;
    if (FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, outputs.put()))
        || FAILED(outputs->GetCount(&count)))
        return;
    for (UINT i = 0; i < count; ++i) {
        ComPointer<IMMDevice> output;
        ComPointer<IAudioSessionManager2> manager;
        ComPointer<IAudioSessionEnumerator> sessions;
        // Windows tells of new sessions only to a manager whose sessions were listed once.
        if (SUCCEEDED(outputs->Item(i, output.put()))
            && SUCCEEDED(output->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, manager.putVoid()))
            && SUCCEEDED(manager->GetSessionEnumerator(sessions.put()))
            && SUCCEEDED(manager->RegisterSessionNotification(sessionNotifications)))
            watchedOutputs.push_back(std::move(manager));
    }
}

void WasapiListingWatch::forgetSessions()
{
    for (const ComPointer<IAudioSessionManager2>& manager : watchedOutputs)
        manager->UnregisterSessionNotification(sessionNotifications);
    watchedOutputs.clear();
}

// Does nothing harmful when there is no enumerator: `endpointsRegistered` is true only after a
// registration on a live one, which must happen before the reset below.
void WasapiListingWatch::forgetEnumerator()
{
    forgetSessions();
    if (endpointsRegistered)
        enumerator->UnregisterEndpointNotificationCallback(endpointNotifications);
    endpointsRegistered = false;
    enumerator.reset();
}

}  // namespace tessaril
