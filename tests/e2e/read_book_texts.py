"""Prints the text boxes of a saved photo book as JSON, read with python's own zipfile and
a small RTF reader of its own (the part files come from the archive, or from the folder
"<name> Files" beside it when the book was saved in that form): for each text object its id, kind, plain text (paragraphs
joined by a line break), the font sizes (in points), bold flags and font names of its runs
and the alignment of each paragraph ("left", "center", "right", "justify").
    read_book_texts.py <book.bri>
"""
import configparser
import json
import os
import re
import sys
import zipfile

# The program's archive password, as the bytes the archive takes (Latin-1).
PASSWORD = "vq518\u00e47;:nuw9tb6062m\u00e4\u00f6".encode("latin-1")
SKIPPED_GROUPS = {"fonttbl", "colortbl", "stylesheet", "info", "generator", "*"}


def decode_ini(raw):
    if raw[:2] == b"\xff\xfe":
        return raw[2:].decode("utf-16-le")
    return raw.decode("cp1252")


ALIGNMENTS = {"ql": "left", "qc": "center", "qr": "right", "qj": "justify"}


def font_table(rtf):
    """The font names of the RTF text's font table by their number."""
    table = re.search(r"\{\\fonttbl((?:\{[^{}]*\}|[^{}])*)\}", rtf)
    fonts = {}
    for number, name in re.findall(r"\\f(\d+)(?:\\[a-z]+-?\d* ?)*\s*([^;{}\\]+);",
                                   table.group(1) if table else ""):
        fonts[int(number)] = name.strip()
    return fonts


def rtf_runs(rtf):
    """Plain text, (size, bold, font) per piece of text and the alignment of each paragraph
    of an RTF text."""
    fonts = font_table(rtf)
    text, runs, paragraphs = [], [], []
    state = {"fs": 24, "b": False, "skip": False, "uc": 1, "f": 0, "q": "left"}
    stack = []
    pending_skip = 0
    token = re.compile(r"\\([a-z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]+")
    for m in token.finditer(rtf):
        word, number, hexa, symbol, brace, plain = m.groups()
        if brace == "{":
            stack.append(dict(state))
            continue
        if brace == "}":
            state = stack.pop() if stack else state
            continue
        if word is not None:
            if word in SKIPPED_GROUPS:
                state["skip"] = True
            elif word == "fs" and number:
                state["fs"] = int(number)
            elif word == "b":
                state["b"] = number != "0"
            elif word == "plain":
                state["fs"], state["b"] = 24, False
            elif word == "f" and number and not state["skip"]:
                state["f"] = int(number)
            elif word == "pard":
                state["q"] = "left"
            elif word in ALIGNMENTS:
                state["q"] = ALIGNMENTS[word]
            elif word == "uc" and number:
                state["uc"] = int(number)
            elif word in ("par", "line") and not state["skip"]:
                text.append("\n")
                if word == "par":
                    paragraphs.append(state["q"])
            elif word == "tab" and not state["skip"]:
                text.append("\t")
            elif word == "u" and number and not state["skip"]:
                code = int(number)
                text.append(chr(code + 65536 if code < 0 else code))
                runs.append((state["fs"] / 2, state["b"], fonts.get(state["f"], "")))
                pending_skip = state["uc"]
            continue
        if symbol is not None:
            if symbol == "*":
                state["skip"] = True
            elif not state["skip"] and symbol in "\\{}":
                text.append(symbol)
            continue
        if hexa is not None:
            if pending_skip:
                pending_skip -= 1
            elif not state["skip"]:
                text.append(bytes([int(hexa, 16)]).decode("cp1252"))
                runs.append((state["fs"] / 2, state["b"], fonts.get(state["f"], "")))
            continue
        if plain and not state["skip"]:
            if pending_skip:
                skipped = min(pending_skip, len(plain))
                plain = plain[skipped:]
                pending_skip -= skipped
            if plain:
                text.append(plain)
                runs.append((state["fs"] / 2, state["b"], fonts.get(state["f"], "")))
    plain = "".join(text)
    if not plain.endswith("\n"):
        paragraphs.append(state["q"])
    return plain.rstrip("\n"), runs, paragraphs


def main(book):
    folder = os.path.splitext(book)[0] + " Files"
    with zipfile.ZipFile(book) as archive:
        names = {n.lower(): n for n in archive.namelist()}
        files = {n.lower(): n for n in os.listdir(folder)} if os.path.isdir(folder) else {}

        def part(name):
            if name in names:
                return archive.read(names[name], pwd=PASSWORD)
            if name in files:
                with open(os.path.join(folder, files[name]), "rb") as f:
                    return f.read()
            return None

        description = decode_ini(archive.read(names["project.dat"], pwd=PASSWORD))
        ini = configparser.ConfigParser(strict=False, interpolation=None)
        ini.optionxform = str.lower
        ini.read_string(description)
        boxes = []
        for section in ini.sections():
            values = ini[section]
            data = values.get("data", "")
            if not data.startswith("{home}\\"):
                continue
            raw = part(data[len("{home}\\"):].lower() + ".text")
            if raw is None:
                continue
            assert raw[:2] == b"\xff\xfe", "a text file begins with FF FE"
            content = raw[2:].decode("utf-16-le")
            kind = values.get("type", "")
            plain, runs, paragraphs = rtf_runs(content) if kind == "rtf" else (content, [], [])
            boxes.append({"id": section, "kind": kind, "text": plain,
                          "sizes": sorted({size for size, _, _ in runs}),
                          "bold": sorted({bold for _, bold, _ in runs}),
                          "fonts": sorted({font for _, _, font in runs}),
                          "alignments": paragraphs})
    print(json.dumps(boxes, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
