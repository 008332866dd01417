#pragma once
// The network helpers: whether the machine is online, a launch throttle, opening a URL in the
// legacy browser (registry slot 14), and the machine's own IPv4 address (slot 15).

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IZarnetInternet
    {
    public:
        virtual ~IZarnetInternet() = default;
        virtual bool isConnected() = 0;
        // True at most once per 1000 ms, counted from the last true answer.
        virtual bool allowLaunch() = 0;
        virtual bool launchIE(const String& url) = 0;
    };

    class IZarnetNetwork
    {
    public:
        virtual ~IZarnetNetwork() = default;
        // The host's IPv4 address in network byte order; resolved once, a failure is kept.
        virtual const Optional<uint32>& hostAddress() = 0;
    };

    namespace Internet
    {
        // Opens an http or https URL in the default browser, at most once per 1000 ms.
        bool OpenURL(const String& url);

        // Whether OpenURL would hand the URL to the shell: an "http://" or "https://" prefix
        // (case-sensitive) and no quote, white space or control character anywhere, so that
        // the URL always reaches the browser as one argument.
        bool IsLaunchableURL(const String& url);
    }
}
