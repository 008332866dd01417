#!/usr/bin/env python3
"""Has one logic test write its HTML log under Wine, opens the page in headless
Chromium and checks the document the browser built: every log line is a
paragraph of its level's class holding its text, and the licence page names
the engine, its framework and every library of the build.

Exit codes: 0 passed, 1 failed, 77 skipped (no chromium)."""
import argparse
import html.parser
import os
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tests", required=True)
    parser.add_argument("--versions", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("wine_run", nargs="+")
    args = parser.parse_args()

    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIPPED: chromium is not installed (apt-get install chromium)")
        return 77

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    run = subprocess.run(args.wine_run + ["--timeout", "60", args.tests, "--gtest_filter=" + TEST],
                         cwd=args.work, capture_output=True, text=True, errors="replace", timeout=120)
    if run.returncode != 0:
        print(run.stdout[-4000:], run.stderr[-4000:])
        fail("the test writing the page failed")
    page = os.path.join(args.work, TEST, LOG_NAME)
    if not os.path.isfile(page):
        fail("no log page at " + page)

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
