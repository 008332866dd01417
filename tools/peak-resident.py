#!/usr/bin/env python3
"""Runs a command and prints the peak resident memory of the Windows program it starts under Wine.

    peak-resident.py <program name> -- <command...>

Every process whose environment carries ZARNET_PEAK_RUN=<a value made here> and whose command line
names the program is watched (the command's environment is given that variable, and Wine's
processes inherit it); its high-water mark of resident memory (VmHWM in /proc/<pid>/status, the
figure Windows' PeakWorkingSetSize gives under Wine) is read every 100 ms while the command runs.
A program that runs until it is closed is ended by the command (wine-run.sh's --timeout) or by a
SIGTERM to this script, which passes it on to the command. The last line on stdout is
"peak_resident_mb <MiB>" (0 when the program never appeared); the command's exit status is this
script's.
"""
import os
import signal
import subprocess
import sys
import time


def high_water_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def marked(pid, marker):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return marker in f.read().split(b"\0")
    except OSError:
        return False


def names(pid, program):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return program in f.read().lower()
    except OSError:
        return False


def main():
    args = sys.argv[1:]
    if "--" not in args or not args[0] or args[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    program = args[0].lower().encode()
    command = args[args.index("--") + 1:]
    value = f"{os.getpid()}-{time.monotonic_ns()}"
    marker = f"ZARNET_PEAK_RUN={value}".encode()
    child = subprocess.Popen(command, env=dict(os.environ, ZARNET_PEAK_RUN=value))
    signal.signal(signal.SIGTERM, lambda number, frame: child.send_signal(signal.SIGTERM))
    peak = 0
    # Processes without the marker stay without it; a marked one may still exec the program.
    unmarked = set()
    while True:
        finished = child.poll() is not None
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or pid in unmarked:
                continue
            if not marked(pid, marker):
                unmarked.add(pid)
            elif names(pid, program):
                peak = max(peak, high_water_kib(pid))
        if finished:
            break
        time.sleep(0.1)
    print(f"peak_resident_mb {peak / 1024:.1f}")
    return child.returncode


if __name__ == "__main__":
    sys.exit(main())
