#pragma once
// Where the program's run-time libraries come from: Windows' own from the system folder, device
// runtimes from the system folder or beside the program, the engine's own by full path below the
// executable's folder. Never the current directory or PATH, where anyone who can write a file
// into the folder the program is started from would otherwise have their code run inside it.

#include "engine/foundation/String.hpp"

struct HINSTANCE__;

namespace zarn
{
    // A loaded library, as LoadLibrary returns it (HMODULE); null when it is not there.
    using LibraryHandle = HINSTANCE__*;

    // At the start of the process: libraries loaded by name, by the engine or by any library it
    // uses, are then looked for only in the executable's folder and the system folder.
    void RestrictLibrarySearch();

    // A library of Windows, from the system folder only (what it imports comes from there too).
    LibraryHandle LoadSystemLibrary(const wchar_t* name);

    // A device's runtime, which its installer puts into the system folder (the Kinect runtimes,
    // a tablet's Wintab, XInput): the executable's folder, then the system folder.
    LibraryHandle LoadDeviceLibrary(const wchar_t* name);

    // One of the engine's own libraries: a path below the executable's folder, as
    // "Engine/dll(x86)/libqrencode/libqrencode.dll", or a full path. What it imports is looked for
    // beside it and in the system folder.
    LibraryHandle LoadEngineLibrary(const String& path);

    // The full path (with back slashes) from which LoadEngineLibrary loads `path`; "" when no full
    // path can be made (the program's own path is unknown), and LoadEngineLibrary then loads nothing.
    String EngineLibraryPath(const String& path);
}
