// The adapter list: DXGI enumeration, the memory order and the log lines.
#include "engine/graphics/d3d11/AdapterSelector.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

#include <algorithm>

namespace zarn
{
    namespace
    {
        using CreateFactory1 = HRESULT(WINAPI*)(REFIID, void**);

        // Frees the DXGI module when the selector is done with its factory.
        struct ModuleOwner
        {
            // Null when the load failed, in which case there is nothing to free.
            HMODULE module = nullptr;
            ~ModuleOwner()
            {
                if (module)
                    FreeLibrary(module);
            }
        };
    }

    void SortAndLogAdapters(std::vector<AdapterEntry>& entries)
    {
        // Adapters with equal memory keep the order DXGI gave them: 2 GB, 8 GB, 2 GB becomes the 8
        // GB one, then the two 2 GB ones as they were enumerated.
        std::stable_sort(entries.begin(), entries.end(), [](const AdapterEntry& a, const AdapterEntry& b) {
            return a.description.DedicatedVideoMemory > b.description.DedicatedVideoMemory;
        });
        Log(LogLevel::Info, L"グラフィックスアダプター:");
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const DXGI_ADAPTER_DESC& d = entries[i].description;
            // Description is a fixed array of 128 characters; the bounded length keeps the read
            // inside it even if no terminator is present.
            const String name(d.Description, wcsnlen(d.Description, 128));
            Log(LogLevel::Info, Format(L"[", static_cast<uint64>(i), L"] ", name, L" (VRAM: ",
                                       FormatDataSize(static_cast<int64>(d.DedicatedVideoMemory)), L", System: ",
                                       FormatDataSize(static_cast<int64>(d.DedicatedSystemMemory)), L", Shared: ",
                                       FormatDataSize(static_cast<int64>(d.SharedSystemMemory)), L")"));
        }
    }

    bool AdapterSelector::init()
    {
        // Without this a second init would append to the earlier list.
        m_entries.clear();
        // Declared before the factory so that it is destroyed after it: releasing the factory runs
        // code inside this module, which must still be loaded then.
        ModuleOwner dxgi{ LoadSystemLibrary(L"dxgi.dll") };
        if (!dxgi.module)
        {
            Log(LogLevel::Fail, L"dxgi.dll のロードに失敗");
            return false;
        }
        // GetProcAddress returns a generic function pointer, so the cast to the real signature
        // goes by way of void*.
        const auto create = reinterpret_cast<CreateFactory1>(
            reinterpret_cast<void*>(GetProcAddress(dxgi.module, "CreateDXGIFactory1")));
        if (!create)
        {
            Log(LogLevel::Fail, L"CreateDXGIFactory1 のロードに失敗");
            return false;
        }
        Microsoft::WRL::ComPtr<IDXGIFactory1> factory;
        if (FAILED(create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.GetAddressOf()))))
        {
            Log(LogLevel::Fail, L"failed : CreateDXGIFactory1()");
            return false;
        }
        // The loop has no bound of its own; it relies on EnumAdapters1 failing for the first index
        // past the last adapter.
        for (UINT i = 0;; ++i)
        {
            AdapterEntry entry;
            // DXGI_ERROR_NOT_FOUND ends the list; any other failure ends it too.
            if (FAILED(factory->EnumAdapters1(i, &entry.adapter)) || !entry.adapter)
                break;
            entry.adapter->GetDesc(&entry.description);
            // The move hands over the adapter reference, so entry must not be used after this
            // line.
            m_entries.push_back(std::move(entry));
        }
        // Sorting waits for the complete list. From here on an index means the sorted position, no
        // longer the number passed to EnumAdapters1.
        SortAndLogAdapters(m_entries);
        // The adapters hold their own references; the factory and the module may go.
        factory.Reset();
        return true;
    }
}
