#!/usr/bin/env bash
# Sets everything up (tools/setup.sh), then runs the tests of the x86_64 build under Wine on a
# private Xvfb display. The i686 target is built but never run: this kernel cannot execute it.
#   tools/run-tests.sh [ctest arguments...]     e.g. -L logic, -R Smoke
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" all
exec "$top/tools/test-session.sh" "$top/build/x86_64" "$@"
