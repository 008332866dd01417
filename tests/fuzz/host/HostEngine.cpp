// What the readers reach of the engine beyond their own files, for the host build: no engine
// record (every component slot reads as absent, as in the engine's own tests without one), and
// the engine's libraries loaded from the host: libmpg123 is Debian's.

#include <dlfcn.h>

#include "engine/foundation/LibraryLoading.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    ZarnetEngine* g_engine = nullptr;

    void RestrictLibrarySearch() {}

    LibraryHandle LoadSystemLibrary(const wchar_t*)
    {
        return nullptr;
    }

    LibraryHandle LoadDeviceLibrary(const wchar_t*)
    {
        return nullptr;
    }

    LibraryHandle LoadEngineLibrary(const String& path)
    {
        if (path.find(L"mpg123") == String::npos)
        {
            return nullptr;
        }
        return static_cast<LibraryHandle>(dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL));
    }

    String EngineLibraryPath(const String& path)
    {
        return path;
    }
}
