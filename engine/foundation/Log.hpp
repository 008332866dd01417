#pragma once
// The engine's log functions. Levels 0-6; catalogue messages are addressed by
// their 0-based line number and take up to three arguments.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    enum class LogLevel : int32
    {
        Error,
        Fail,
        Warning,
        Script,
        App,
        Info,
        Debug,
    };

    // Writes text at level.
    void Log(LogLevel level, const String& text);
    void Log(LogLevel level, const wchar_t* text);

    // Writes text only the first time key is seen; every call site passes a key of its own.
    void LogOnce(LogLevel level, int32 key, const String& text);

    // Writes html unchanged (no level, no escaping).
    void LogRaw(const String& html);

    // Catalogue line index, NUL-terminated; line 0 beyond the catalogue, "" without a logger.
    const wchar_t* GetLogMessage(uint32 index);

    // Writes catalogue line index formatted with its arguments ("{}" in order, "{N}" by
    // position, "{{" and "}}" for braces; surplus arguments are ignored). A line whose
    // placeholders the arguments cannot fill is written as it stands.
    void LogByIndex(LogLevel level, uint32 index);
    void LogByIndex(LogLevel level, uint32 index, const String& a);
    void LogByIndex(LogLevel level, uint32 index, const String& a, const String& b);
    void LogByIndex(LogLevel level, uint32 index, const String& a, const String& b, const String& c);

    // The index an observer sees for lines that are not catalogue messages.
    inline constexpr uint32 NoCatalogueIndex = 0xFFFFFFFFu;

    // Sees every line the functions above write (raw HTML excepted), on the writing
    // thread: its level, its catalogue index or NoCatalogueIndex, and its text.
    using LogObserver = void (*)(void* context, LogLevel level, uint32 index, const String& text);

    // Installs observer (null removes it); tests use it to check what was logged.
    // It sees lines whether or not a logger exists and whatever its level filter.
    void SetLogObserver(LogObserver observer, void* context);

    // Hands a line to the installed observer; the logger calls it for its once-lines.
    void NotifyLogObserver(LogLevel level, uint32 index, const String& text);
}
