#pragma once
// A base for classes whose objects are neither copied nor assigned.

namespace zarn
{
    class Uncopyable
    {
    protected:
        Uncopyable() = default;
        ~Uncopyable() = default;

    public:
        Uncopyable(const Uncopyable&) = delete;
        Uncopyable& operator=(const Uncopyable&) = delete;
    };
}
