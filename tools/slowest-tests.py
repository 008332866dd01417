#!/usr/bin/env python3
"""The slowest tests of a session's first pass, with their time limits.

    slowest-tests.py <build folder> <session output> [count]

Reads ctest's result lines ("1/9 Test #3: Name ....   Passed   12.34 sec") up to the rerun of
the failed tests, and each test's limit from ctest's own listing (its TIMEOUT, else the session's
300 s); a test that took more than a quarter of its limit is marked.
"""
import json
import re
import subprocess
import sys

build, output = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 10
SESSION_LIMIT = 300  # tools/test-session.sh: ctest --timeout 300

result = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+([0-9.]+) sec\s*$")
times = {}
for line in open(output, encoding="utf-8", errors="replace"):
    if line.startswith("== the failed tests once more"):
        break
    match = result.match(line)
    if match:
        times[match.group(1)] = (float(match.group(3)), match.group(2).strip())

limits = {}
try:
    listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True,
                                        text=True, check=True).stdout)
    for test in listing.get("tests", []):
        limit = SESSION_LIMIT
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT":
                limit = float(prop["value"])
        limits[test["name"]] = limit
except (OSError, subprocess.CalledProcessError, ValueError) as error:
    print("(no limits: %s)" % error, file=sys.stderr)

slowest = sorted(times.items(), key=lambda item: -item[1][0])[:count]
print("== the %d slowest tests of %d (first pass)" % (len(slowest), len(times)))
for name, (seconds, outcome) in slowest:
    limit = limits.get(name)
    share = "" if limit is None else "  of %4.0f s (%3.0f%%)" % (limit, 100 * seconds / limit)
    mark = "  above a quarter of its limit" if limit and seconds > limit / 4 else ""
    state = "" if outcome == "Passed" else "  " + outcome
    print("  %7.1f s%s  %s%s%s" % (seconds, share, name, state, mark))
