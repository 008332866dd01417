#!/usr/bin/env python3
"""Has one logic test write its HTML log under Wine, opens the page in headless
Chromium and checks the document the browser built: every log line is a
paragraph of its level's class holding its text, and the licence page names
the engine, its framework and every library of the build.

With --ended-probe: runs the probe, which logs a few lines and ends itself with
TerminateProcess, and checks that its log holds every line although the logger
never closed it, and that the page without its closing part reads in Chromium
as those paragraphs.

Exit codes: 0 passed, 1 failed, 77 skipped (no chromium)."""
import argparse
import html
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The logic test whose page is read, and where it leaves it.
TEST = "Logger.OutputLevelDecidesWhichLevelsAreWritten"
LOG_NAME = "zarnet_logic_tests_log.html"
LEVELS = ["error", "fail", "warning", "script", "app", "info", "debug"]
# Highest level written at output levels 0, 1 and 2 (what that test logs: "out<N>-level<L>").
HIGHEST = [3, 5, 6]
SHUTDOWN_LINE = "エンジンを終了しました。"
# What the ended probe logs (tests/platform/logger/EndedLogProbe.cpp), its exit code and its log.
PROBE_LINES = [("info", "probe line 1 <&>"), ("warning", "probe line 2 ログ"),
               ("error", "probe line 3 from another thread"), ("info", "probe line 4, the last before the end")]
PROBE_EXIT = 7
PROBE_LOG = "zarnet_ended_log_probe_log.html"
QUIET_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu",
    "--disable-background-networking", "--disable-component-update", "--disable-default-apps",
    "--disable-domain-reliability", "--disable-sync", "--disable-extensions", "--no-pings",
    "--no-first-run", "--metrics-recording-only", "--disable-breakpad",
    "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
]


class Paragraphs(html.parser.HTMLParser):
    """The body's paragraphs as (class, text), and any text outside them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.paragraphs = []
        self.stray = []
        self.current = None
        self.in_body = False
        self.in_heading = False

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.in_body = True
        elif tag == "h2":
            self.in_heading = True
        elif tag == "p":
            self.current = [dict(attrs).get("class", ""), ""]

    def handle_endtag(self, tag):
        if tag == "p" and self.current is not None:
            self.paragraphs.append(tuple(self.current))
            self.current = None
        elif tag == "h2":
            self.in_heading = False

    def handle_data(self, data):
        if self.current is not None:
            self.current[1] += data
        elif self.in_body and not self.in_heading and data.strip():
            self.stray.append(data.strip())


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def find_chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def read_in_chromium(chromium, page):
    """The page's paragraphs as Chromium's document holds them; fails on text outside them."""
    with tempfile.TemporaryDirectory() as profile:
        browser = subprocess.run(
            [chromium] + QUIET_FLAGS + ["--user-data-dir=" + profile, "--dump-dom", "file://" + page],
            capture_output=True, text=True, errors="replace", timeout=90,
            env=dict(os.environ, HOME=profile))
    if browser.returncode != 0 or "<body" not in browser.stdout:
        print(browser.stderr[-4000:])
        fail("chromium did not render the page")

    document = Paragraphs()
    document.feed(browser.stdout)
    if document.stray:
        fail("text outside paragraphs: %r" % document.stray[:5])
    return document


def check_ended_probe(args):
    run = subprocess.run(args.wine_run + ["--timeout", "60", args.ended_probe],
                         cwd=args.work, capture_output=True, text=True, errors="replace", timeout=120)
    if run.returncode != PROBE_EXIT:
        print(run.stdout[-4000:], run.stderr[-4000:])
        fail("the probe ended with %d, not with its own TerminateProcess (%d)" % (run.returncode, PROBE_EXIT))
    page = os.path.join(args.work, PROBE_LOG)
    if not os.path.isfile(page):
        fail("no log page at " + page)
    with open(page, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if "</html>" in text:
        fail("the page was closed: the probe did not end before its logger")
    # The file itself, as any reader sees it: the header and every line whole.
    written = [(c, html.unescape(t)) for c, t in re.findall(r'<p class="([a-z]+)">(.*?)</p>\n', text)]
    if written != PROBE_LINES:
        fail("log lines differ (%d bytes in the file):\n  got      %r\n  expected %r"
             % (os.path.getsize(page), written, PROBE_LINES))
    if not text.rstrip().endswith("</p>"):
        fail("the file ends inside a line: %r" % text[-200:])

    chromium = find_chromium()
    if not chromium:
        print("SKIPPED: the lines are in the file; chromium is not installed to read the page")
        return 77
    document = read_in_chromium(chromium, page)
    if document.paragraphs != PROBE_LINES:
        fail("the browser reads other paragraphs:\n  got      %r\n  expected %r" % (document.paragraphs, PROBE_LINES))
    print("PASS: %d lines of an ended program, read in the browser" % len(PROBE_LINES))
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tests")
    parser.add_argument("--versions")
    parser.add_argument("--ended-probe")
    parser.add_argument("--work", required=True)
    parser.add_argument("wine_run", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    if args.ended_probe:
        return check_ended_probe(args)

    chromium = find_chromium()
    if not chromium:
        print("SKIPPED: chromium is not installed (apt-get install chromium)")
        return 77

    run = subprocess.run(args.wine_run + ["--timeout", "60", args.tests, "--gtest_filter=" + TEST],
                         cwd=args.work, capture_output=True, text=True, errors="replace", timeout=120)
    if run.returncode != 0:
        print(run.stdout[-4000:], run.stderr[-4000:])
        fail("the test writing the page failed")
    page = os.path.join(args.work, TEST, LOG_NAME)
    if not os.path.isfile(page):
        fail("no log page at " + page)

    document = read_in_chromium(chromium, page)

    level_lines = [(c, t) for c, t in document.paragraphs if c in LEVELS]
    # The system component's end line and the date close every run's log.
    if len(level_lines) >= 2 and level_lines[-2] == ("info", SHUTDOWN_LINE):
        level_lines = level_lines[:-2]
    others = [(c, t) for c, t in document.paragraphs if c not in LEVELS]
    expected = [(LEVELS[level], "out%d-level%d" % (out, level))
                for out in range(3) for level in range(7) if level <= HIGHEST[out]]
    if level_lines != expected:
        fail("log lines differ:\n  got      %r\n  expected %r" % (level_lines, expected))
    bad = [c for c, _ in others if c not in ("c0", "c1", "c2")]
    if bad:
        fail("paragraphs of unknown classes: %r" % bad)

    headings = [t for c, t in others if c == "c0"]
    wanted = ["Zarnet Engine version August 2016 v2 (x", "Bramblekit"]
    with open(args.versions, encoding="utf-8") as f:
        for line in f:
            fields = line.split(" ", 2)
            if len(fields) >= 2 and fields[0] != "googletest":
                wanted.append("%s %s" % (fields[0], fields[1]))
                opencv = fields[1] if fields[0] == "opencv" else None
                # The photo face cascade built into the program has a licence record of its own.
                cascade = os.path.join(os.path.dirname(args.versions), "share", "opencv4", "haarcascades",
                                       "haarcascade_frontalface_alt2.xml")
                if opencv and os.path.isfile(cascade):
                    wanted.append("haarcascade_frontalface_alt2 %s" % opencv)
    for prefix in wanted:
        if not any(h.startswith(prefix) for h in headings):
            fail("licence page lacks %r (headings: %r)" % (prefix, headings))
    if len(headings) != len(wanted):
        fail("licence page has %d entries, expected %d" % (len(headings), len(wanted)))

    print("PASS: %d log lines, %d licence entries" % (len(level_lines), len(headings)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
