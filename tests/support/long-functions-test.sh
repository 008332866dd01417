#!/usr/bin/env bash
# tools/long-functions.py, the check that no function is longer than 100 lines:
#   long-functions-test.sh <repository root> fixture
#       on a made-up source, with a limit of 6: every function of 7 lines is listed with its line and
#       name (a constructor with braced members, an inline member after an access label, a trailing
#       return type, an operator in an unnamed namespace, a function in an extern "C" block), one of
#       6 lines is not, and neither are braces in comments, literals, a preprocessor line or a table;
#   long-functions-test.sh <repository root> tree [--skip NAME]...
#       on the engine and the game: no function is over 100 lines (NAME: one being split elsewhere).
set -u
repo=$1
mode=$2
shift 2
check="$repo/tools/long-functions.py"
if [ "$mode" = tree ]; then
    /usr/bin/python3 "$check" "$@" "$repo/engine" "$repo/game"
    rc=$?
    [ $rc -eq 0 ] && echo "ok: no function of the engine or the game is over 100 lines"
    exit $rc
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/Fixture.cpp" <<'CPP'
#define OPEN {
#include "x.hpp"

namespace outer
{
    // A comment with braces: { { {
    const int Table[] = {
        1, 2, 3,
        4, 5, 6,
        7, 8, 9,
        10, 11,
        12,
    };

    class Holder final : public Base
    {
    public:
        Holder(int v) : m_v(v), m_w{v}
        {
            a();
            b();
            c();
            d();
            e();
        }
        int small() const { return m_v; }

    private:
        int m_v;
        int m_w;
    };

    void Long()
    {
        const char* s = "}}} \" }";
        char c = '{';
        /* } } */
        int n = 1'000'000;
        auto r = R"x(}})x";
    }

    auto Trailing(int v) -> std::vector<int>
    {
        if (v)
        {
            return {1, 2, 3};
        }
        return {};
    }

    void SixLines()
    {
        a();
        b();
        c();
        d();
    }

    namespace
    {
        bool Holder::operator==(const Holder& other) const noexcept
        {
            return true
                && a()
                && b()
                && c()
                && d();
        }
    }
}

extern "C"
{
    int Exported(void)
    {
        one();
        two();
        three();
        four();
        five();
    }
}
CPP
expected="$tmp/Fixture.cpp:18: Holder: 7 lines
$tmp/Fixture.cpp:33: Long: 7 lines
$tmp/Fixture.cpp:42: Trailing: 7 lines
$tmp/Fixture.cpp:61: operator==: 7 lines
$tmp/Fixture.cpp:74: Exported: 7 lines"
failures=0
listed=$(/usr/bin/python3 "$check" --limit 6 "$tmp")
rc=$?
if [ "$listed" != "$expected" ] || [ $rc -ne 1 ]; then
    echo "FAIL: the functions past 6 lines (exit $rc):"
    diff <(echo "$expected") <(echo "$listed")
    failures=$((failures + 1))
else
    echo "ok: the five functions past 6 lines listed, exit 1"
fi
# The same functions within a limit of 7, or skipped by name: nothing listed, exit 0.
for args in "--limit 7" "--limit 6 --skip Holder --skip Long --skip Trailing --skip operator== --skip Exported"; do
    # shellcheck disable=SC2086
    listed=$(/usr/bin/python3 "$check" $args "$tmp/Fixture.cpp")
    rc=$?
    if [ -n "$listed" ] || [ $rc -ne 0 ]; then
        echo "FAIL: with $args (exit $rc): $listed"
        failures=$((failures + 1))
    else
        echo "ok: nothing listed with $args"
    fi
done
exit $((failures > 0))
