#include "engine/foundation/TransformStack.hpp"

namespace zarn
{
    void TransformStack::push(const Mat3x2& m)
    {
        m_combined.push_back(combined() * m);
    }

    void TransformStack::pop()
    {
        // No rebuild from the remaining matrices: that would drop the base of set(), and an
        // inverse would drift and fails for singular matrices.
        if (!m_combined.empty())
        {
            m_combined.pop_back();
        }
    }

    void TransformStack::set(const Mat3x2& m)
    {
        m_combined.clear();
        m_base = m;
    }
}
