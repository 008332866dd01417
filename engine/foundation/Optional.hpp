/*
 * Holds a T inside the object itself, in a union whose lifetime is managed by hand. The flag tells
 * whether a T currently exists: construction in place sets it, destruction clears it, and copies,
 * moves, assignments and comparisons look at it before they touch the value. Checked access throws
 * when empty, while the dereferencing operators leave the test to the caller.
 */
#pragma once
// Optional<T>: a presence flag followed by the value, stored in place. While
// empty no T exists. Reading an empty one throws bad_optional_access, the one
// exception the engine lets out: reaching it is a programming error.

#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zarn
{
    class bad_optional_access : public std::logic_error
    {
    public:
        bad_optional_access() : std::logic_error("bad Optional access") {}
    };

    // Tag for "no value": `Optional<int32> x = none;`
    struct None_t
    {
        // Taking an int, and explicitly, leaves the tag without a default constructor, so a bare
        // {} does not convert to it.
        explicit constexpr None_t(int) noexcept {}
    };
    inline constexpr None_t none{0};

    template <class T>
    class Optional
    {
        static_assert(!std::is_reference_v<T>, "Optional holds values, not references");

    public:
        // The body is written out because the union member gets no automatic construction; m_value
        // stays raw storage until construct runs.
        Optional() noexcept {}
        Optional(None_t) noexcept {}

        // Optional and None_t are excluded so that the dedicated constructors handle them.
        // Otherwise a non-const Optional<bool> holding false would match here, convert through
        // operator bool and be copied as true.
        template <class U = T>
            requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Optional> &&
                     !std::is_same_v<std::remove_cvref_t<U>, None_t>)
        Optional(U&& value)
        {
            construct(std::forward<U>(value));
        }

        Optional(const Optional& other)
        {
            if (other.m_hasValue)
            {
                construct(other.m_value);
            }
        }

        // The source keeps its flag: it still holds a value, in its moved-from state, and destroys
        // it later.
        Optional(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        {
            if (other.m_hasValue)
            {
                construct(std::move(other.m_value));
            }
        }

        ~Optional() { reset(); }

        Optional& operator=(None_t) noexcept
        {
            reset();
            return *this;
        }

        // An engaged source goes through the value assignment below, which constructs or assigns
        // as this side needs. Self-assignment ends in T assigning to itself, or in a reset that
        // does nothing.
        Optional& operator=(const Optional& other)
        {
            if (other.m_hasValue)
            {
                *this = other.m_value;
            }
            else
            {
                reset();
            }
            return *this;
        }

        Optional& operator=(Optional&& other) noexcept(std::is_nothrow_move_assignable_v<T> &&
                                                       std::is_nothrow_move_constructible_v<T>)
        {
            if (other.m_hasValue)
            {
                *this = std::move(other.m_value);
            }
            else
            {
                reset();
            }
            return *this;
        }

        // Empty: constructs the value in place. Engaged: assigns to the held value.
        template <class U = T>
            requires(std::is_constructible_v<T, U &&> && std::is_assignable_v<T&, U &&> &&
                     !std::is_same_v<std::remove_cvref_t<U>, Optional> &&
                     !std::is_same_v<std::remove_cvref_t<U>, None_t>)
        Optional& operator=(U&& value)
        {
            if (m_hasValue)
            {
                m_value = std::forward<U>(value);
            }
            else
            {
                construct(std::forward<U>(value));
            }
            return *this;
        }

        // Destroys any held value, then constructs a new one from args.
        template <class... Args>
        T& emplace(Args&&... args)
        {
            // The old value is gone before the new one is built, so args must not refer to it. If
            // the constructor throws, the Optional stays empty.
            reset();
            construct(std::forward<Args>(args)...);
            return m_value;
        }

        // Destroys the held value, if any (through T's destructor, virtual or not).
        void reset() noexcept
        {
            if (m_hasValue)
            {
                // The union does not destroy its member, so the destructor is called explicitly;
                // clearing the flag keeps it from running again when the Optional itself is
                // destroyed.
                m_value.~T();
                m_hasValue = false;
            }
        }

        bool hasValue() const noexcept { return m_hasValue; }
        explicit operator bool() const noexcept { return m_hasValue; }

        T& value() &
        {
            check();
            return m_value;
        }
        const T& value() const&
        {
            check();
            return m_value;
        }
        // On a temporary the value can be moved out; this does not clear the flag.
        T&& value() &&
        {
            check();
            return std::move(m_value);
        }

        // The held value, or fallback when empty.
        template <class U>
        T valueOr(U&& fallback) const&
        {
            // The held value is copied, and fallback is converted to T only when it is used.
            return m_hasValue ? m_value : static_cast<T>(std::forward<U>(fallback));
        }

        // Unchecked access; the caller has tested hasValue().
        T& operator*() & noexcept { return m_value; }
        const T& operator*() const& noexcept { return m_value; }
        T* operator->() noexcept { return std::addressof(m_value); }
        const T* operator->() const noexcept { return std::addressof(m_value); }

        friend bool operator==(const Optional& a, const Optional& b)
        {
            if (a.m_hasValue != b.m_hasValue)
            {
                return false;
            }
            // Reached with equal flags: two empty ones are equal without reading m_value, which
            // holds no T then.
            return !a.m_hasValue || a.m_value == b.m_value;
        }

        friend bool operator==(const Optional& a, None_t) noexcept { return !a.m_hasValue; }

    private:
        // Must be called only while empty, as it would build over a live value without destroying
        // it. The flag is set last, so a throwing constructor leaves no value marked as present.
        // The cast to void pointer and addressof bypass operators overloaded by T.
        template <class... Args>
        void construct(Args&&... args)
        {
            ::new (static_cast<void*>(std::addressof(m_value))) T(std::forward<Args>(args)...);
            m_hasValue = true;
        }

        void check() const
        {
            if (!m_hasValue)
            {
                throw bad_optional_access();
            }
        }

        bool m_hasValue = false;
        union
        {
            T m_value;
        };
    };
}
