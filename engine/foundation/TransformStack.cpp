#include "engine/foundation/TransformStack.hpp"

namespace zarn
{
    void TransformStack::push(const Mat3x2& m)
    {
        m_matrices.push_back(m);
        m_combined = m_combined * m;
    }

    void TransformStack::pop()
    {
        if (m_matrices.empty())
        {
            return;
        }
        m_matrices.pop_back();
        // Rebuilt rather than undone: an inverse would drift and fails for singular matrices.
        m_combined = Mat3x2::Identity();
        for (const Mat3x2& m : m_matrices)
        {
            m_combined = m_combined * m;
        }
    }

    void TransformStack::set(const Mat3x2& m)
    {
        m_matrices.clear();
        m_combined = m;
    }
}
