#!/usr/bin/env python3
"""Lists the functions of C++ sources longer than a limit (100 lines unless --limit says otherwise).

    tools/long-functions.py [--limit N] [--skip NAME]... [PATH]...

PATH is a file or a folder searched for .cpp, .hpp and .h files (engine/ and game/ of the
repository when none is given). A function's length is the lines from its opening brace to its
closing brace, both counted. Prints "file:line: name: N lines" for each function past the limit
and exits with 1 when there is one, 0 when there is none.

The scan matches braces: comments, string and character literals and preprocessor lines are
blanked first; namespaces, classes, structs, unions, enums and extern blocks are looked into; a
brace after a closing parenthesis (with its qualifiers, a trailing return type or a constructor's
initialiser list) opens a function; any other brace (an initialiser) is passed over whole.
"""

import argparse
import os
import re
import sys

SUFFIXES = (".cpp", ".hpp", ".h")
CONTAINER = re.compile(r"\b(namespace|class|struct|union|enum|extern)\b")
QUALIFIERS = re.compile(r"\)\s*((const|volatile|noexcept(\s*\([^()]*\))?|override|final|mutable|&&|&)\s*)*$")


def blank(text):
    """The text with comments, literals and preprocessor lines replaced by spaces, lines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c in "\"'":
            # A digit separator (1'000'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and \
                    re.search(r"\b\d[\w']*$", text[max(0, i - 40):i]):
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, i):
    """The index of the brace closing the one at i."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def function_name(head):
    """The name before the first parameter list of a function head."""
    head = re.sub(r"\b(public|protected|private)\s*:(?!:)", " ", head)
    depth = 0
    for j, c in enumerate(head):
        if c == "<":
            depth += 1
        elif c == ">" and depth > 0:
            depth -= 1
        elif c == "(" and depth == 0:
            m = re.search(r"(operator\s*[^\s\w]+|operator\s+[\w:]+|[~\w:]+)\s*$", head[:j])
            if m and m.group(1).strip() == "operator":
                continue
            return m.group(1) if m else "?"
    return "?"


def in_initialiser_list(head):
    """Whether the head is a constructor's head that has reached its initialiser list."""
    depth = 0
    for j, c in enumerate(head):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c == ":" and depth == 0 and head[j - 1] != ":" and head[j + 1:j + 2] != ":":
            if ")" in head[:j]:
                return True
    return False


def scan(text, limit):
    """(line, name, length) of each function of the blanked text longer than limit."""
    found = []
    head_start = 0
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ";}":
            head_start = i + 1
        elif c == "{":
            head = text[head_start:i]
            flat = " ".join(head.split())
            in_list = in_initialiser_list(flat)
            if in_list and re.search(r"[\w>]$", flat):
                # A member initialised with braces in a constructor's initialiser list.
                i = matching(text, i) + 1
                continue
            is_function = QUALIFIERS.search(flat) or (in_list and flat.endswith(("}", ")"))) or \
                re.search(r"\)[^()=]*->[^()=]*$", flat)
            if not is_function and CONTAINER.search(flat) and "=" not in flat:
                # Looked into: its functions are found one by one.
                head_start = i + 1
            elif is_function:
                end = matching(text, i)
                first = text.count("\n", 0, i) + 1
                last = text.count("\n", 0, end) + 1
                if last - first + 1 > limit:
                    label = re.match(r"\s*((public|protected|private)\s*:(?!:)\s*)*", head)
                    name_at = head_start + label.end()
                    found.append((text.count("\n", 0, name_at) + 1, function_name(flat), last - first + 1))
                i = end + 1
                head_start = i
                continue
            else:
                # An initialiser or anything else: passed over whole.
                i = matching(text, i) + 1
                continue
        i += 1
    return found


def sources(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(root, name)


def main():
    parser = argparse.ArgumentParser(description="Lists the functions of C++ sources past a length.")
    parser.add_argument("--limit", type=int, default=100, help="the most lines a function may have")
    parser.add_argument("--skip", action="append", default=[], help="a function name not to list")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    paths = args.paths
    if not paths:
        top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        paths = [os.path.join(top, "engine"), os.path.join(top, "game")]
    listed = 0
    for path in sources(paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = blank(f.read())
        for line, name, length in scan(text, args.limit):
            if name in args.skip or name.split("::")[-1] in args.skip:
                continue
            print(f"{path}:{line}: {name}: {length} lines")
            listed += 1
    return 1 if listed else 0


if __name__ == "__main__":
    sys.exit(main())
