#!/usr/bin/env bash
# Every test that runs a Windows program straight through wine-run ends it before ctest's own limit
# ends the test: wine-run passes the program's output on only once the program has ended, so a
# program still running when ctest kills wine-run leaves a log with nothing in it (not even the
# hang report). Checked on the tests ctest lists for the build folder:
#   - wine-run's limit (its --timeout, else ZARNET_TIMEOUT, else its default of 600 s) is at least
#     5 s below the test's TIMEOUT;
#   - a hang report asked for (ZARNET_HANG_REPORT_SECONDS) comes before wine-run's limit.
#   test-limits-test.sh <build folder>
set -u
build=$1
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
(cd "$build" && ctest --show-only=json-v1 >"$listing") || { echo "ctest could not list the tests"; exit 1; }
/usr/bin/python3 - "$listing" <<'PY'
import json, sys
with open(sys.argv[1]) as listing:
    tests = json.load(listing)["tests"]
checked, faults = 0, []
for test in tests:
    command = test.get("command") or []
    if not command or not command[0].endswith("/wine-run.sh"):
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    environment = dict(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
    limit = props.get("TIMEOUT")
    wine_limit = float(environment.get("ZARNET_TIMEOUT", 600))
    if "--timeout" in command:
        wine_limit = float(command[command.index("--timeout") + 1])
    checked += 1
    if limit is None or wine_limit > float(limit) - 5:
        faults.append("%s: wine-run ends the program after %g s, ctest ends the test after %s s"
                      % (test["name"], wine_limit, limit))
    report = environment.get("ZARNET_HANG_REPORT_SECONDS")
    if report is not None and float(report) >= wine_limit:
        faults.append("%s: the hang report (%s s) comes after wine-run's limit (%g s)"
                      % (test["name"], report, wine_limit))
for fault in faults[:20]:
    print(fault)
if len(faults) > 20:
    print("... and %d more" % (len(faults) - 20))
if checked == 0:
    print("no test runs through wine-run")
    sys.exit(1)
print("%d tests run through wine-run, %d with a limit at fault" % (checked, len(faults)))
sys.exit(1 if faults else 0)
PY
