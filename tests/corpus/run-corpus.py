#!/usr/bin/python3
"""Runs one kind of the outside-files suite and judges every file.

    run-corpus.py <kind> <corpus-dir> <exe> <out-dir> <table.md>

The kind's program (zarnet_corpus_<kind>.exe, under Wine; a program without .exe runs on the host,
as the runner's own test does) decodes each manifest entry with the engine and reports it on stdout
("@@ start <i>", "@@ done <i> <ok|refused> <peak bytes> <logged lines>"). A program that dies is
started again at the next file (the file it died on fails: crash); a file that takes longer than
the per-file limit fails (hang), and so does one that takes the process's peak past 1.25 GiB
(peak). Every other file goes to tests/corpus/<kind>/judge.py:

    judge(corpus_dir, entry, status, out_dir, log_line) -> (verdict, note)

with verdict "decoded", "refused" or "failed". A decoded or refused file whose verdict (or, refused,
whose refusal) is not the one tests/corpus/<kind>/verdicts.tsv commits fails too, and so does a file
without a line there (tests/corpus/verdicts.py tells the format and prints a run's verdicts in it);
a line naming no file of the manifest fails the run. The table (per tool: files, decoded, refused with a
line, failed) goes to <table.md>, every verdict to <out-dir>/verdicts.tsv, the time taken to
<table.md without .md>.time. The exit status is 1 when any file failed.
"""

import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import time
from collections import OrderedDict

PER_FILE_LIMIT = float(os.environ.get("ZARNET_CORPUS_FILE_SECONDS", "60"))
START_LIMIT = 120.0          # from the program's start to its first "@@ start"
PEAK_LIMIT = int(1.25 * (1 << 30))
PEAK_LIMIT_TEXT = "%g GiB" % (PEAK_LIMIT / (1 << 30))
# The host's resident size of the program's processes is watched too: a runaway allocation is
# ended before it takes the machine, whether or not the program lives to report its peak.
HOST_RSS_LIMIT = int(1.5 * (1 << 30))
HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")


def read_manifest(corpus_dir):
    entries = []
    with open(os.path.join(corpus_dir, "manifest.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line:
                continue
            fields = (line.split("\t", 3) + ["", "", "", ""])[:4]
            entries.append({"index": len(entries), "name": fields[0], "path": fields[1],
                            "tool": fields[2], "options": fields[3]})
    return entries


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def command_for(exe, corpus_dir, out_dir, first):
    if not exe.lower().endswith(".exe"):
        return [exe, corpus_dir, out_dir, str(first)]
    prefix = os.environ.get("ZARNET_WINEPREFIX") or \
        os.path.join(os.path.dirname(os.path.abspath(exe)), "..", "wineprefix")
    script = ('. "$1"; zarnet_wine_env "$2"; zarnet_wine_prefix >&2 || exit 1; shift 2; '
              'exec "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" "$@"')
    return ["bash", "-c", script, "corpus", os.path.join(TOOLS, "wine-env.sh"),
            os.path.realpath(prefix), exe, windows_path(corpus_dir), windows_path(out_dir), str(first)]


def group_rss(pgid):
    """Resident bytes of every process in the group."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                stat = f.read()
            fields = stat[stat.rindex(")") + 2:].split()
            if int(fields[2]) != pgid:
                continue
            total += int(fields[21]) * os.sysconf("SC_PAGE_SIZE")
        except (OSError, ValueError, IndexError):
            continue
    return total


def end_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    proc.wait()


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def run_program(exe, corpus_dir, out_dir, count, log, run_failures):
    """Runs the program until every entry has a status. Returns {index: (status, peak, line)}; a
    program that fails after its last file (a nonzero exit status of its own) adds to run_failures."""
    results = {}
    first = 0
    launches = 0
    while first < count:
        launches += 1
        stdout_path = os.path.join(out_dir, "program-%d.out" % launches)
        with open(stdout_path, "wb") as out, open(os.path.join(out_dir, "program-%d.err" % launches), "wb") as err:
            proc = subprocess.Popen(command_for(exe, corpus_dir, out_dir, first), stdout=out, stderr=err,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        current, since, offset, pending = None, time.monotonic(), 0, b""
        ended = None
        while ended is None:
            exited = proc.poll() is not None
            with open(stdout_path, "rb") as f:
                f.seek(offset)
                chunk = f.read()
            offset += len(chunk)
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                if line.startswith("@@ start "):
                    current, since = int(line.split()[2]), time.monotonic()
                elif line.startswith("@@ done "):
                    parts = line.split(" ", 5)
                    index, status, peak = int(parts[2]), parts[3], int(parts[4])
                    logged = unescape(parts[5]) if len(parts) > 5 else ""
                    if peak > PEAK_LIMIT:
                        status = "peak"
                    results[index] = (status, peak, logged)
                    current, since = None, time.monotonic()
                    first = index + 1
                    if status not in ("ok", "refused"):
                        ended = "restart"
                        break
            if ended:
                end_group(proc)
                break
            if not exited and first >= count and current is None and \
                    time.monotonic() - since > START_LIMIT:
                end_group(proc)  # every file has its result; a program that does not end is ended
                exited = True
            if exited:
                if first >= count:
                    ended = "end"
                    if proc.returncode not in (0, -signal.SIGKILL):
                        run_failures.append("the program ended with exit status %d after its last file"
                                            % proc.returncode)
                elif current is not None:
                    results[current] = ("crash", 0, "exit status %d" % proc.returncode)
                    first = current + 1
                    ended = "crash"
                else:
                    # Died before it began the next file: that file is where it ended.
                    results[first] = ("crash", 0, "exit status %d before the file began" % proc.returncode)
                    first += 1
                    ended = "crash"
                break
            now = time.monotonic()
            if current is not None and now - since > PER_FILE_LIMIT:
                results[current] = ("hang", 0, "no result after %d s" % PER_FILE_LIMIT)
                first = current + 1
                end_group(proc)
                ended = "hang"
            elif current is None and first < count and now - since > START_LIMIT:
                results[first] = ("hang", 0, "the program did not begin the file in %d s" % START_LIMIT)
                first += 1
                end_group(proc)
                ended = "hang"
            elif current is not None and group_rss(proc.pid) > HOST_RSS_LIMIT:
                results[current] = ("peak", HOST_RSS_LIMIT, "resident size passed %d MiB" % (HOST_RSS_LIMIT >> 20))
                first = current + 1
                end_group(proc)
                ended = "peak"
            else:
                time.sleep(0.05)
        if ended != "end":
            with open(os.path.join(out_dir, "program-%d.err" % launches), "rb") as f:
                tail = f.read()[-2000:].decode("utf-8", "replace")
            log("corpus: program run %d ended (%s) at file %d%s" % (launches, ended, first - 1,
                ("; its stderr ends:\n" + tail) if tail.strip() else ""))
    return results


def load_verdicts_module():
    path = os.path.join(HERE, "verdicts.py")
    found = importlib.util.spec_from_file_location("corpus_verdicts", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def load_judge(kind):
    path = os.path.join(HERE, kind, "judge.py")
    found = importlib.util.spec_from_file_location("judge_" + kind, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.judge


FAILED_STATUS = {"crash": "crash", "hang": "hang"}


def write_table(kind, entries, verdicts, path, seconds):
    tools = OrderedDict()
    for e in entries:
        tools.setdefault(e["tool"], []).append(e)
    rows = ["# Corpus: %s" % kind, "",
            "%d files, %d decoded as the reference, %d refused with a line, %d failed (%.0f s)" % (
                len(entries), sum(v[0] == "decoded" for v in verdicts.values()),
                sum(v[0] == "refused" for v in verdicts.values()),
                sum(v[0] == "failed" for v in verdicts.values()), seconds), "",
            "| tool | files | decoded | refused | failed |", "|---|---|---|---|---|"]
    for tool, group in tools.items():
        counts = [sum(verdicts[e["index"]][0] == v for e in group) for v in ("decoded", "refused", "failed")]
        rows.append("| %s | %d | %d | %d | %d |" % (tool, len(group), *counts))
    for tool, group in tools.items():
        refused = OrderedDict()
        for e in group:
            verdict, note = verdicts[e["index"]]
            if verdict == "refused":
                refused.setdefault(note, []).append(e["name"])
        failed = [(e["name"], verdicts[e["index"]][1]) for e in group if verdicts[e["index"]][0] == "failed"]
        wrong = [(e["name"], e["options"].split("reference-wrong:", 1)[1].strip())
                 for e in group if "reference-wrong:" in e["options"]]
        if not (refused or failed or wrong):
            continue
        rows += ["", "## %s" % tool]
        if refused:
            rows.append("Refused with a line:")
            for line, names in refused.items():
                rows.append("- %s (%d: %s)" % (line, len(names), ", ".join(names)))
        if failed:
            rows.append("Failed:")
            rows += ["- %s: %s" % (name, note) for name, note in failed]
        if wrong:
            rows.append("Reference wrong, judged by the note's rule:")
            rows += ["- %s: %s" % (name, why) for name, why in wrong]
    text = "\n".join(rows) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return text


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    kind, corpus_dir, exe, out_dir, table = sys.argv[1:]
    started = time.monotonic()
    entries = read_manifest(corpus_dir)
    if not entries:
        print("corpus: %s has no entries" % corpus_dir, file=sys.stderr)
        return 1
    verdicts_module = load_verdicts_module()
    committed_path = verdicts_module.committed_path(kind)
    try:
        committed = verdicts_module.read_committed(committed_path)
    except ValueError as error:
        print("corpus: %s" % error, file=sys.stderr)
        return 1
    stale = sorted(set(committed) - {e["name"] for e in entries})
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir, exist_ok=True)
    log = lambda text: print(text, flush=True)
    run_failures = []
    results = run_program(exe, corpus_dir, out_dir, len(entries), log, run_failures)
    judge = load_judge(kind)
    verdicts = {}
    with open(os.path.join(out_dir, "verdicts.tsv"), "w", encoding="utf-8") as tsv:
        for e in entries:
            status, peak, logged = results.get(e["index"], ("crash", 0, "no result"))
            if status == "peak":
                verdict, note = "failed", "peak %d MiB, above %s%s" % (peak >> 20, PEAK_LIMIT_TEXT,
                                                                      "; " + logged if logged else "")
            elif status in FAILED_STATUS:
                verdict, note = "failed", "%s (%s)" % (FAILED_STATUS[status], logged)
            else:
                # The file's own path is the same in every line about it: the table groups the rest.
                path = os.path.join(corpus_dir, e["path"])
                for shown in (windows_path(path), os.path.realpath(path), path):
                    logged = logged.replace(shown, "<file>")
                # Other files of the corpus (a model's libraries): the folder's name holds its hash.
                for shown in (windows_path(corpus_dir), os.path.realpath(corpus_dir), corpus_dir):
                    logged = logged.replace(shown, "<corpus>")
                try:
                    verdict, note = judge(corpus_dir, e, status, out_dir, logged)
                except Exception as error:  # a judge that cannot read the result fails the file
                    verdict, note = "failed", "the judge failed: %r" % (error,)
                if verdict not in ("decoded", "refused", "failed"):
                    verdict, note = "failed", "the judge said %r" % (verdict,)
            judged = (verdict, note)
            changed = verdicts_module.compare(committed, e["name"], e["options"], verdict, note)
            if changed:
                verdict, note = "failed", "verdict changed: " + changed
            verdicts[e["index"]] = (verdict, note)
            # The judge's own verdict follows, for tests/corpus/verdicts.py print.
            tsv.write("%s\t%s\t%s\t%d\t%s\t%s\t%s\t%s\n" % (e["name"], e["tool"], verdict, peak,
                                                             verdicts_module.clean(note), judged[0],
                                                             verdicts_module.clean(judged[1]),
                                                             "damaged" if "damaged:" in e["options"] else ""))
    seconds = time.monotonic() - started
    text = write_table(kind, entries, verdicts, table, seconds)
    with open(os.path.splitext(table)[0] + ".time", "w") as f:
        f.write("%d\n" % round(seconds))
    # The whole table is printed by the test session at its end; here the count and what failed.
    print(text.splitlines()[2])
    for e in entries:
        if verdicts[e["index"]][0] == "failed":
            print("failed: %s (%s): %s" % (e["name"], e["tool"], verdicts[e["index"]][1]))
    for name in stale:
        print("failed: %s has a line in %s and is no file of the manifest" % (name, committed_path))
    for failure in run_failures:
        print("failed: " + failure)
    changed = sum(v[1].startswith("verdict changed: ") for v in verdicts.values())
    if changed or stale:
        print("corpus: %d verdicts changed; once the change is meant, after this run: "
              "tests/corpus/verdicts.py write %s <build folder>, then fill in the README rows" % (changed, kind))
    print("table: %s" % os.path.abspath(table))
    return 1 if stale or run_failures or any(v[0] == "failed" for v in verdicts.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
