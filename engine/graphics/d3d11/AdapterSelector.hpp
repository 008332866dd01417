#pragma once
// The machine's graphics adapters, gathered through DXGI loaded at run time and sorted so that
// entry 0 has the most dedicated video memory. Lives only while the device is being created.
// Internal to the Direct3D 11 back end: included by its sources only.

#include <dxgi.h>
#include <wrl/client.h>

#include <vector>

namespace zarn
{
    struct AdapterEntry
    {
        Microsoft::WRL::ComPtr<IDXGIAdapter1> adapter;
        DXGI_ADAPTER_DESC description{};
    };

    // Sorts stably by dedicated video memory, largest first, then logs one line per entry
    // under its sorted index, the number "D3D11.uAdapterIndex" selects it by.
    void SortAndLogAdapters(std::vector<AdapterEntry>& entries);

    class AdapterSelector
    {
    public:
        // Enumerates, sorts and logs the adapters; false (logged) when DXGI cannot be reached.
        // No adapter at all is not a failure.
        bool init();

        std::size_t count() const { return m_entries.size(); }
        const AdapterEntry& entry(std::size_t index) const { return m_entries[index]; }

    private:
        std::vector<AdapterEntry> m_entries;
    };
}
