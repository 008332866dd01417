#!/usr/bin/env bash
# Runs the fault probe and checks the report on its standard error.
#   fault-report-test.sh fault|call|hang <zarnet_fault_probe.exe> <wine-run command...>
# fault: the faulting instruction in the probe, its caller in the probe, then the thread's start.
# call:  a call into freed code: the address outside every module, then the caller in the probe
#        and the thread's start.
# hang:  both threads (the main one asleep, the other waiting on an event) followed from their
#        wait down through the probe's own functions to their start.
set -u
mode=$1 probe=$2; shift 2
if [ "$mode" = hang ]; then
    report=$(ZARNET_HANG_REPORT_SECONDS=2 "$@" "$probe" hang 2>&1)
else
    report=$("$@" "$probe" "$mode" 2>&1)
fi
printf '%s\n' "$report"
REPORT="$report" exec /usr/bin/python3 - "$mode" <<'PY'
import os, re, sys
report, mode = os.environ["REPORT"], sys.argv[1]
into_start = r"  called from zarnet_fault_probe\.exe\+0x[0-9a-f]+\n  called from kernel32\.dll\+0x"
if mode == "fault":
    ok = re.search(r"unhandled exception 0xc0000005 at zarnet_fault_probe\.exe\+0x[0-9a-f]+ on thread \d+, "
                   r"writing 0x10\n" + into_start, report)
elif mode == "call":
    ok = re.search(r"unhandled exception 0xc0000005 at 0x[0-9a-f]+ \(in no module\) on thread \d+, "
                   r"executing 0x[0-9a-f]+\n" + into_start, report)
else:
    ok = (re.search(r"still running after 2 s; where its threads are:\nthread \d+ at ", report)
          and len(re.findall(into_start, report)) >= 2)
print("ok: the %s report" % mode if ok else "the %s report is not as expected" % mode)
sys.exit(0 if ok else 1)
PY
