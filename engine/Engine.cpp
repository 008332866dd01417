// The engine library's identity; everything else lives in the subsystem folders.
namespace zarn
{
    // Name of the engine, as it appears in its folders and logs.
    extern const wchar_t EngineName[] = L"Zarnet";
}
