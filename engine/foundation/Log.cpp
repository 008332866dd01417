// Minimal log sink: every line goes to the debugger output behind its
// bracketed level. Catalogue messages are written by number with their
// arguments, since the catalogue itself is not loaded here.

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        const wchar_t* LevelTag(LogLevel level)
        {
            switch (level)
            {
            case LogLevel::Error: return L"[error]";
            case LogLevel::Fail: return L"[fail]";
            case LogLevel::Warning: return L"[warning]";
            case LogLevel::Script: return L"[script]";
            case LogLevel::App: return L"[app]";
            case LogLevel::Info: return L"[info]";
            case LogLevel::Debug: return L"[debug]";
            }
            return L"[unknown]";
        }

        // Once-keys already used: sorted, guarded by onceMutex.
        std::mutex onceMutex;
        std::vector<int32> onceKeys;

        // Whether key was new; records it either way.
        bool MarkOnceKey(int32 key)
        {
            std::lock_guard lock(onceMutex);
            const auto it = std::lower_bound(onceKeys.begin(), onceKeys.end(), key);
            if (it != onceKeys.end() && *it == key)
            {
                return false;
            }
            onceKeys.insert(it, key);
            return true;
        }

        String IndexText(uint32 index)
        {
            return String(L"#") + std::to_wstring(index) + L":";
        }

        // The installed observer, guarded by observerMutex; called outside the lock.
        std::mutex observerMutex;
        LogObserver observer = nullptr;
        void* observerContext = nullptr;

        void Write(LogLevel level, uint32 index, const String& text)
        {
            const String line = String(LevelTag(level)) + text + L'\n';
            ::OutputDebugStringW(line.c_str());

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
    }

    void SetLogObserver(LogObserver newObserver, void* context)
    {
        std::lock_guard lock(observerMutex);
        observer = newObserver;
        observerContext = context;
    }

    void Log(LogLevel level, const String& text)
    {
        Write(level, NoCatalogueIndex, text);
    }

    void Log(LogLevel level, const wchar_t* text)
    {
        Log(level, String(text));
    }

    void LogOnce(LogLevel level, int32 key, const String& text)
    {
        if (MarkOnceKey(key))
        {
            Log(level, text);
        }
    }

    void LogRaw(const String& html)
    {
        const String line = html + L"\r\n";
        ::OutputDebugStringW(line.c_str());
    }

    void LogByIndex(LogLevel level, uint32 index)
    {
        Write(level, index, IndexText(index));
    }

    void LogByIndex(LogLevel level, uint32 index, const String& a)
    {
        Write(level, index, IndexText(index) + L' ' + a);
    }

    void LogByIndex(LogLevel level, uint32 index, const String& a, const String& b)
    {
        Write(level, index, IndexText(index) + L' ' + a + L", " + b);
    }
}
