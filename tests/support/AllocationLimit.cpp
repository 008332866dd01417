// The test executables' operator new: malloc, as the standard library's, with the limit that
// AllocationLimit sets for its thread.
#include "tests/support/AllocationLimit.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
    // No size is greater than SIZE_MAX, so by default nothing is refused.
    thread_local std::size_t t_limit = SIZE_MAX;
    thread_local std::size_t t_refused = 0;
    // AllocationCount: allocations of at least t_countFrom bytes (SIZE_MAX: none counted).
    thread_local std::size_t t_countFrom = SIZE_MAX;
    thread_local std::size_t t_counted = 0;
}

namespace zarn::test
{
    AllocationLimit::AllocationLimit(std::size_t bytes) : m_previous(t_limit)
    {
        t_limit = bytes;
        t_refused = 0;
    }

    AllocationLimit::~AllocationLimit() { t_limit = m_previous; }

    std::size_t AllocationLimit::refused() { return t_refused; }

    AllocationCount::AllocationCount(std::size_t atLeast) : m_previousSize(t_countFrom), m_previousCount(t_counted)
    {
        t_countFrom = atLeast;
        t_counted = 0;
    }

    AllocationCount::~AllocationCount()
    {
        t_countFrom = m_previousSize;
        // Puts the outer counter's total back: allocations made under a nested counter do not show
        // in the outer one.
        t_counted = m_previousCount;
    }

    std::size_t AllocationCount::count() const { return t_counted; }
}

void* operator new(std::size_t size)
{
    // Counted before the limit is checked, so a refused request counts too.
    if (size >= t_countFrom)
    {
        ++t_counted;
    }
    // A refusal throws at once, without calling the new handler.
    if (size > t_limit)
    {
        ++t_refused;
        throw std::bad_alloc();
    }
    for (;;)
    {
        // malloc(0) may return null, but operator new must return a valid pointer for size 0.
        if (void* p = std::malloc(size ? size : 1))
        {
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
        {
            throw std::bad_alloc();
        }
        // The handler is expected to free memory, throw or replace itself; otherwise the loop
        // keeps retrying.
        handler();
    }
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
