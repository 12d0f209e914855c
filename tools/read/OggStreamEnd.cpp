#include "OggStreamEnd.h"

#include "InputFile.h"

#include <ogg/ogg.h>

#include <cerrno>
#include <set>
#include <unistd.h>

namespace tessaril::OggStreamEnd {

namespace {
constexpr long ReadBytes = 65536;  // about one Ogg page at its largest
}

std::optional<bool> endsWhole(int descriptor)
{
    if (descriptor < 0 || !InputFile::isSeekable(descriptor))
        return std::nullopt;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::set<long> open;  // logical streams begun and not yet ended
    bool sawPage = false;
    off_t offset = 0;
    bool readFailed = false;
    for (;;) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 1) {
            sawPage = true;
            const long serial = ogg_page_serialno(&page);
            if (ogg_page_bos(&page))
                open.insert(serial);
            if (ogg_page_eos(&page))
                open.erase(serial);
            continue;
        }
        if (got < 0)
            continue;  // bytes that are no page were skipped; holes are the decoder's to report
        char* buffer = ogg_sync_buffer(&sync, ReadBytes);
        ssize_t read = 0;
        do
            read = ::pread(descriptor, buffer, ReadBytes, offset);
        while (read < 0 && errno == EINTR);
        if (read <= 0) {
            readFailed = read < 0;
            break;
        }
        ogg_sync_wrote(&sync, read);
        offset += read;
    }
    ogg_sync_clear(&sync);
    if (readFailed || !sawPage)
        return std::nullopt;
    return open.empty();
}

} // namespace tessaril::OggStreamEnd
