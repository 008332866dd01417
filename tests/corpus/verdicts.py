#!/usr/bin/python3
"""The committed verdict of every file of the outside-files suite, and the README's tables of what
the engine does not read, held against each other.

tests/corpus/<kind>/verdicts.tsv has one line a file (lines starting with "#" are notes):

    <name> TAB decoded
    <name> TAB refused TAB <README row> TAB <the refusal, as the judge words it>

<README row> is the "files" cell of the README's table row that names the refusal (several
joined by " + "), or "damaged" for a file made damaged (its options say "damaged:"), which no
table needs to list. tests/corpus/run-corpus.py fails every file whose verdict or refusal differs
from its line, and every file without a line.

    verdicts.py print <kind> <build folder>   the verdicts of the kind's last run in this format
                                              (README rows carried over from the committed file,
                                              "?" where a refusal is new or its words changed)
    verdicts.py write <kind> <build folder>   the same, written over the committed file
    verdicts.py check-readme                  every README row is used by a refusal of its
                                              table's kinds, every refusal's row is in the table,
                                              every kind has its generator and its verdicts
    verdicts.py table <kind> <build folder>   the run's verdicts as "refused as | files" rows, to
                                              compare with the README by eye
"""

import os
import re
import sys
from collections import OrderedDict

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "README.md")
KINDS = ("pictures", "sounds", "archives", "models", "midi")
DAMAGED = "damaged"
JOIN = " + "


def committed_path(kind):
    return os.environ.get("ZARNET_CORPUS_VERDICTS") or os.path.join(HERE, kind, "verdicts.tsv")


def read_committed(path):
    """{name: (verdict, readme row, message)}; raises ValueError on a malformed line."""
    found = OrderedDict()
    if not os.path.exists(path):
        return found
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if fields[1:2] == ["decoded"] and len(fields) == 2:
                verdict = ("decoded", "", "")
            elif fields[1:2] == ["refused"] and len(fields) == 4 and fields[2] and fields[3]:
                verdict = ("refused", fields[2], fields[3])
            else:
                raise ValueError("%s:%d: not \"name, decoded\" nor \"name, refused, README row, refusal\": %r"
                                 % (path, number, line))
            if fields[0] in found:
                raise ValueError("%s:%d: %s has two lines" % (path, number, fields[0]))
            found[fields[0]] = verdict
    return found


def clean(text):
    return text.replace("\t", " ").replace("\n", " ").strip()


def compare(committed, name, options, verdict, note):
    """None when the judged verdict is the committed one, else what differs."""
    if verdict == "failed":
        return None
    want = committed.get(name)
    if want is None:
        return "no committed verdict (add \"%s\" to the kind's verdicts.tsv)" % (
            name + "\tdecoded" if verdict == "decoded" else name + "\trefused\t<README row>\t" + clean(note))
    if verdict != want[0]:
        if verdict == "decoded":
            return "decoded, its committed verdict is refused (%s)" % want[2]
        return "refused (%s), its committed verdict is decoded" % clean(note)
    if verdict == "refused" and clean(note) != want[2]:
        return "refused as \"%s\", committed as \"%s\"" % (clean(note), want[2])
    if verdict == "refused" and want[1] == DAMAGED and "damaged:" not in options:
        return "committed as a damaged file's refusal, and the file is not made damaged"
    return None


def read_run(build, kind):
    """[(name, verdict, note, options)] of the kind's last run, as judged before the comparison."""
    folder = os.path.join(build, "test-work", "corpus-" + kind)
    path = os.path.join(folder, "verdicts.tsv")
    if not os.path.exists(path):
        sys.exit("verdicts: %s is missing (run Corpus.%s first)" % (path, kind.capitalize()))
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            name, verdict, note = fields[0], fields[2], fields[4]
            if len(fields) >= 7:
                verdict, note = fields[5], fields[6]
            rows.append((name, verdict, note, len(fields) >= 8 and fields[7] == DAMAGED))
    return rows


def render(kind, rows, committed):
    out = ["# The verdict of every file of Corpus.%s (tests/corpus/verdicts.py tells the format)." %
           kind.capitalize()]
    unknown = []
    for name, verdict, note, damaged in rows:
        if verdict == "decoded":
            out.append("%s\tdecoded" % name)
        elif verdict == "refused":
            old = committed.get(name)
            row = old[1] if old and old[0] == "refused" and old[2] == clean(note) else "?"
            if damaged:
                row = DAMAGED
            if row == "?":
                unknown.append(name)
            out.append("%s\trefused\t%s\t%s" % (name, row, clean(note)))
        else:
            unknown.append(name)
            out.append("# %s failed: %s" % (name, clean(note)))
    return "\n".join(out) + "\n", unknown


def readme_tables():
    """[(kinds, [refused-as cells])] of the README's tables marked "<!-- verdicts: kinds -->"."""
    tables = []
    with open(README, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        marked = re.match(r"<!-- verdicts: ([a-z ]+) -->", line.strip())
        if not marked:
            continue
        kinds = marked.group(1).split()
        j = i + 1
        while j < len(lines) and not lines[j].startswith("|"):
            j += 1
        header = [c.strip() for c in lines[j].strip("|").split("|")]
        column = header.index("files")
        cells = []
        for row in lines[j + 2:]:
            if not row.startswith("|"):
                break
            cells.append([c.strip() for c in row.strip().strip("|").split(" | ")][column])
        tables.append((kinds, cells))
    return tables


def check_readme():
    problems = []
    tables = readme_tables()
    covered = [k for kinds, _ in tables for k in kinds]
    for kind in KINDS:
        if kind not in covered:
            problems.append("README: no table marked for %s" % kind)
        if not os.access(os.path.join(HERE, kind, "make"), os.X_OK):
            problems.append("%s: tests/corpus/%s/make is missing or not executable (the kind would not be made)"
                            % (kind, kind))
        if not read_committed(committed_path(kind)):
            problems.append("%s: no committed verdicts (tests/corpus/%s/verdicts.tsv)" % (kind, kind))
    for kinds, cells in tables:
        used = {}
        for kind in kinds:
            for name, (verdict, rows, _) in read_committed(committed_path(kind)).items():
                if verdict != "refused":
                    continue
                for row in rows.split(JOIN):
                    if row == DAMAGED:
                        continue
                    used.setdefault(row, []).append("%s/%s" % (kind, name))
                    if row not in cells:
                        problems.append("%s/%s: refused as \"%s\", which the README's table of %s does not list"
                                        % (kind, name, row, " ".join(kinds)))
        for cell in cells:
            if cell not in used:
                problems.append("README: the row \"%s\" (%s) names no refused file: the engine reads "
                                "them now, or the row's cell differs from the verdicts'" % (cell, " ".join(kinds)))
    return problems


def main(argv):
    if len(argv) >= 1 and argv[0] == "check-readme":
        problems = check_readme()
        for p in problems:
            print(p)
        if not problems:
            print("verdicts: the README's tables and the committed verdicts agree")
        return 1 if problems else 0
    if len(argv) != 3 or argv[0] not in ("print", "write", "table") or argv[1] not in KINDS:
        print(__doc__, file=sys.stderr)
        return 2
    command, kind, build = argv
    rows = read_run(build, kind)
    committed = read_committed(committed_path(kind))
    if command == "table":
        grouped = OrderedDict()
        for name, verdict, note, _ in rows:
            if verdict == "refused":
                old = committed.get(name)
                key = old[1] if old and old[0] == "refused" else "? " + clean(note)
                grouped.setdefault(key, []).append(name)
        for key, names in grouped.items():
            print("| %s | %d: %s |" % (key, len(names), ", ".join(names)))
        return 0
    text, unknown = render(kind, rows, committed)
    if command == "print":
        sys.stdout.write(text)
    else:
        with open(committed_path(kind), "w", encoding="utf-8") as f:
            f.write(text)
        print("verdicts: wrote %s (%d files)" % (committed_path(kind), len(rows)))
    if unknown:
        print("verdicts: %d refusals need their README row in place of \"?\" (or failed): %s"
              % (len(unknown), ", ".join(unknown)), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
