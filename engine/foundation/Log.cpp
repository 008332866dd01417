// The free log functions: each reaches the logger through the registry. Lines
// logged while there is no registry or no logger (before start-up, during
// the last steps of teardown, in tests without an engine) reach only the
// observer.

#include "engine/foundation/Log.hpp"

#include <mutex>
#include <string_view>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Looked up anew on each call, since the engine or its logger may be absent; callers test
        // the result for null before using it.
        IZarnetLogger* CurrentLogger()
        {
            return g_engine ? g_engine->logger : nullptr;
        }

        // The installed observer, guarded by observerMutex; called outside the lock.
        std::mutex observerMutex;
        // The callback and its context form one pair: both are replaced under one lock and read
        // under one lock, so a callback is not handed the context of another.
        LogObserver observer = nullptr;
        void* observerContext = nullptr;

        // The catalogue line with its placeholders filled; the line itself when they cannot be.
        template <class... Args>
        String FormatLine(const wchar_t* line, const Args&... args)
        {
            // The line is known only at run time, so fmt checks its placeholders while formatting
            // and throws on a mismatch: a line with two "{}" but one argument comes back
            // unformatted.
            try
            {
                return String(fmt::format(fmt::runtime(std::wstring_view(line)), std::wstring_view(args)...));
            }
            catch (const fmt::format_error&)
            {
                return String(line);
            }
        }

        // What the observer is shown for a catalogue line when no catalogue is loaded.
        template <class... Args>
        String Placeholder(uint32 index, const Args&... args)
        {
            // Index 31 with the arguments a and b gives "#31: a, b"; without arguments the text
            // ends at the colon.
            String text = String(L"#") + std::to_wstring(index) + L":";
            bool first = true;
            ((text += first ? L" " : L", ", text += args, first = false), ...);
            return text;
        }

        // Common path of the LogByIndex overloads. An empty line, whether from a missing logger or
        // from the catalogue itself, reaches the observer as a placeholder and is not written to
        // the logger.
        template <class... Args>
        void WriteByIndex(LogLevel level, uint32 index, const Args&... args)
        {
            const wchar_t* line = GetLogMessage(index);
            if (*line == L'\0')
            {
                NotifyLogObserver(level, index, Placeholder(index, args...));
                return;
            }
            const String text = FormatLine(line, args...);
            NotifyLogObserver(level, index, text);
            if (IZarnetLogger* logger = CurrentLogger())
            {
                logger->write(level, text);
            }
        }
    }

    void SetLogObserver(LogObserver newObserver, void* context)
    {
        std::lock_guard lock(observerMutex);
        observer = newObserver;
        observerContext = context;
    }

    void NotifyLogObserver(LogLevel level, uint32 index, const String& text)
    {
        // The pair is copied under the lock and called after its release: the mutex is not
        // recursive, so an observer that logs or replaces itself would otherwise block on it. A
        // call may still be running with the old pair after SetLogObserver returns, so the old
        // context has to outlive it.
        LogObserver current;
        void* context;
        {
            std::lock_guard lock(observerMutex);
            current = observer;
            context = observerContext;
        }
        if (current)
        {
            current(context, level, index, text);
        }
    }

    void Log(LogLevel level, const String& text)
    {
        NotifyLogObserver(level, NoCatalogueIndex, text);
        if (IZarnetLogger* logger = CurrentLogger())
        {
            logger->write(level, text);
        }
    }

    void Log(LogLevel level, const wchar_t* text)
    {
        Log(level, String(text));
    }

    void LogOnce(LogLevel level, int32 key, const String& text)
    {
        // With a logger present the observer is not told here, because the logger reports its
        // once-lines itself and the line would show twice. Without one, key is unused and repeated
        // calls reach the observer each time.
        if (IZarnetLogger* logger = CurrentLogger())
        {
            logger->writeOnce(level, text, key);
        }
        else
        {
            NotifyLogObserver(level, NoCatalogueIndex, text);
        }
    }

    void LogRaw(const String& html)
    {
        if (IZarnetLogger* logger = CurrentLogger())
        {
            logger->writeRaw(html);
        }
    }

    const wchar_t* GetLogMessage(uint32 index)
    {
        IZarnetLogger* logger = CurrentLogger();
        // The empty string instead of null lets WriteByIndex read the first character without a
        // null test.
        return logger ? logger->getMessage(index) : L"";
    }

    void LogByIndex(LogLevel level, uint32 index)
    {
        WriteByIndex(level, index);
    }

    void LogByIndex(LogLevel level, uint32 index, const String& a)
    {
        WriteByIndex(level, index, a);
    }

    void LogByIndex(LogLevel level, uint32 index, const String& a, const String& b)
    {
        WriteByIndex(level, index, a, b);
    }

    void LogByIndex(LogLevel level, uint32 index, const String& a, const String& b, const String& c)
    {
        WriteByIndex(level, index, a, b, c);
    }
}
