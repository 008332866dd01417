"""The authored texts (texts/*.txt, UTF-8) written out as the game reads them:
UTF-8 with a byte-order mark and CR LF line ends."""
import os

BOM = b"\xef\xbb\xbf"
HERE = os.path.dirname(os.path.abspath(__file__))


def encode(text):
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return BOM + ("\r\n".join(lines) + "\r\n").encode("utf-8")


def source(rel):
    with open(os.path.join(HERE, "texts", rel), "r", encoding="utf-8") as f:
        return f.read()


def delay_script(lines):
    return encode("\n".join(list(lines) + ["tag:fin"]))
