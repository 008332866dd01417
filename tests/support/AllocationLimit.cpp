// The test executables' operator new: malloc, refused above the calling thread's limit. The
// library's operator delete (free) releases what it returns.
#include "tests/support/AllocationLimit.hpp"

#include <cstdlib>
#include <limits>
#include <new>

namespace
{
    thread_local std::size_t g_largestBlock = std::numeric_limits<std::size_t>::max();
}

void* operator new(std::size_t size)
{
    if (size > g_largestBlock)
        throw std::bad_alloc();
    for (;;)
    {
        if (void* block = std::malloc(size == 0 ? 1 : size))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

namespace zarn::test
{
    AllocationLimit::AllocationLimit(std::size_t largestBlock) : m_previous(g_largestBlock)
    {
        g_largestBlock = largestBlock;
    }

    AllocationLimit::~AllocationLimit() { g_largestBlock = m_previous; }
}
