#pragma once
// The per-kind map from 32-bit id to a component's shared data record. Id 0
// holds the kind's null object, which stands in for every resource that
// failed to load. Ids count up from 1 and are not reused until the counter
// wraps; after the wrap, free ids are probed for. No lock of its own: the
// owning component serialises access where it needs to.

#include <memory>
#include <unordered_map>

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    template <class Data>
    class HandleManager
    {
    public:
        using DataPointer = std::shared_ptr<Data>;
        using Map = std::unordered_map<uint32, DataPointer>;

        // The most entries the map holds; add() refuses to go beyond it after a wrap.
        static constexpr uint32 MaxEntries = 0x0CCCCCCCu;

        explicit HandleManager(const String& name) : HandleManager(name, MaxEntries) {}

        HandleManager(const HandleManager&) = delete;
        HandleManager& operator=(const HandleManager&) = delete;

        // Stores the null object under id 0; an id 0 entry that already exists stays.
        void setNullData(const DataPointer& data) { m_data.try_emplace(0u, data); }

        // Registers data and returns its new id, or 0 (logged) when no id is left.
        uint32 add(const DataPointer& data)
        {
            if (++m_idCounter == 0)
            {
                m_wrapped = true;
            }
            if (!m_wrapped)
            {
                m_data.emplace(m_idCounter, data);
                return m_idCounter;
            }
            if (m_data.size() >= m_capacity)
            {
                LogByIndex(LogLevel::Fail, MessageFull, m_name);
                return 0;
            }
            // Id 0 is never free: the null object holds it, or it is skipped like a used id.
            while (m_idCounter == 0 || m_data.contains(m_idCounter))
            {
                ++m_idCounter;
            }
            m_data.emplace(m_idCounter, data);
            return m_idCounter;
        }

        // A copy of the entry's pointer; an id without an entry gives an empty pointer
        // and inserts nothing.
        DataPointer operator[](uint32 id) const
        {
            const auto it = m_data.find(id);
            return it == m_data.end() ? DataPointer() : it->second;
        }

        // The release step of the kind's component: id 0 is ignored, any other id with an
        // entry is removed and counted as a released asset (an id without one counts nothing,
        // so the churn guard sees only real releases). The record lives on while others hold it.
        void release(uint32 id)
        {
            if (id == 0 || m_data.erase(id) == 0)
            {
                return;
            }
            if (g_engine && g_engine->profiler)
            {
                g_engine->profiler->reportAssetRelease();
            }
        }

        // Removes every entry, id 0 included; the id counter keeps counting from where it was.
        void clear() { m_data.clear(); }

        const String& name() const noexcept { return m_name; }
        std::size_t size() const noexcept { return m_data.size(); }

        // The entries in the map's node order, the null object included.
        typename Map::const_iterator begin() const noexcept { return m_data.begin(); }
        typename Map::const_iterator end() const noexcept { return m_data.end(); }

    protected:
        // A manager that is full at capacity entries after a wrap (tests use small ones).
        HandleManager(const String& name, uint32 capacity) : m_name(name), m_capacity(capacity) {}

        // Sets the last id handed out, as though that many ids had gone before.
        void setLastId(uint32 id) noexcept { m_idCounter = id; }

        bool wrapped() const noexcept { return m_wrapped; }

    private:
        // Catalogue line: "{} これ以上のデータを確保できません。"
        static constexpr uint32 MessageFull = 81;

        String m_name;
        uint32 m_idCounter = 0;
        bool m_wrapped = false;
        Map m_data;
        uint32 m_capacity;
    };
}
