#!/usr/bin/python3
"""Reads the program's window report (ALBUMEN_WINDOW_REPORT, one JSON line per finding) of a
walk in one interface language and lists every fault in it:
  - a text cut, elided without a tool tip, or drawn outside what its parents show ("cut");
  - a path, web or e-mail address that a right-to-left window shows out of its left-to-right
    order, such as "tmp/x/disc.iso/" ("reversed");
  - an item drawn in a row lower than it needs ("row");
  - an access key two controls of one window share ("key"), two labels of a page alike ("same");
  - a column of a form whose boxes start at different places ("column");
  - "$ERROR" (a key missing from the language file);
  - a text of the language file's English block where the language has its own text, a name
    the edition gives in English where it names the thing in the language too (its templates,
    masks and frames, their categories, the text editor's format templates), and English
    month or day names (the calendar speaks the interface language);
  - an English unit word ("mm", "px", "KB": the English "TxtUnits") or size sign ("140 x 105":
    "TxtSizeFormat") in a text where the language writes them its own way, and a bracketed
    English fragment ("(mm)", "(degrees)") inside a translated text: words the English block
    uses and the language's block never does.
  - a column of pictures in a list that does not stand under its caption ("iconcolumn").
With --reference naming the report of the same windows in English, also:
  - a caption (label, button, group, tab, menu entry, column caption, title) that reads as in
    English where no language file holds it: a text outside the translation ("untranslated");
  - in a right-to-left language, a pair of pictures that are each other's mirror images
    (back and next, first and last) standing in a row the language turned about while the
    pictures still point as in English: both then point the wrong way ("arrow").
Every form named with --expect must have been looked at. Exit code 1 when anything is found
that window_faults_being_mended.txt does not list (its findings are shown as being mended).
  window_report_check.py <report> <albumen.lng>[,<edition's custom .lng>...] <LANGUAGE>
      [--reference <English report>] [--expect form...]
The English texts looked for are those of every language file named; the folder of the first
is the edition's.
"""
import json
import os
import re
import sys

CODEPAGES = {"HEBREW": "cp1255", "GREEK": "cp1253", "RUSSIAN": "cp1251", "TURKISH": "cp1254",
             "ARABIC": "cp1256"}
MONTHS = ("January February March April June July August September October November "
          "December Monday Tuesday Wednesday Thursday Friday Saturday Sunday").split()
WEEK_ROW = re.compile(r"\bMo\b.*\bTu\b.*\bWe\b|\bMon\b.*\bTue\b.*\bWed\b")


def blocks(path):
    """language -> {(section, key): value} of the language file."""
    data = open(path, "rb").read()
    result, language, section = {}, None, ""
    for raw in data.split(b"\r\n"):
        if raw.startswith(b"$"):
            language = raw[1:].decode("ascii").strip().upper()
            result[language] = {}
            continue
        if language is None:
            continue
        line = raw.decode(CODEPAGES.get(language, "cp1252"))
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line:
            key, value = line.split("=", 1)
            result[language][(section, key)] = value.strip().strip('"')
    return result


def edition_names(edition, language):
    """The edition's names per language ("Heart;Herz;לב", in the order of its languages list):
    its templates' `captions`, the category lines of its format.data files and the names of the
    format templates in albumen.ini. Gives (English names that have another name in the
    language, the language's own names)."""
    languages, title = [], None
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                          "edition", "data", "license.ini")
    for line in open(source, encoding="utf-8", errors="replace"):
        if line.startswith("languages="):
            languages = [item.strip().upper() for item in line.split("=", 1)[1].split(";")]
        elif line.startswith("title="):
            title = line.split("=", 1)[1].strip()
    if language not in languages:
        return set(), set()
    index = languages.index(language)
    lists = []
    for folder, _, files in os.walk(os.path.join(edition, "lib")):
        for name in files:
            if not name.endswith(".data"):
                continue
            section = ""
            for line in open(os.path.join(folder, name), "rb").read().decode("utf-8", "replace").splitlines():
                if line.startswith("["):
                    section = line.strip("[] ")
                elif section.startswith("categories_") and "=" in line and ";" in line:
                    lists.append(line.split("=", 1)[1].split(";")[1:])
                elif section == "common" and line.startswith("captions="):
                    lists.append(line.split("=", 1)[1].split(";"))
    section = ""
    for line in open(os.path.join(edition, "albumen.ini"), "rb").read().decode("utf-8", "replace").splitlines():
        if line.startswith("["):
            section = line.strip("[] ")
        elif section == "texteditor_captions" and "=" in line:
            lists.append(line.split("=", 1)[1].split(";"))
    # The program's name is a name: the same in every language.
    english, own = set(), {title} if title else set()
    for fields in lists:
        fields = [f.strip() for f in fields]
        if index < len(fields) and fields[index]:
            own.add(fields[index])
            if fields[index] != fields[0]:
                english.add(fields[0])
    return english, own


def pieces(value):
    """The texts a value can show: whole, per line, per ";" item, without "&"."""
    value = value.replace("&&", "\0").replace("&", "").replace("\0", "&")
    value = value.replace("#13", "\n").replace("#9", "\t")
    out = {value.strip()}
    for part in re.split(r"[\n;]", value):
        out.add(part.strip())
    return {p for p in out if p}


def words(texts):
    """The words (two or more Latin letters) of a block's texts."""
    return {w for value in texts.values() for w in re.findall(r"[A-Za-z]{2,}", value)}


def unit_words(english, own):
    """The English unit words the language writes otherwise: by place in "TxtUnits"."""
    key = ("LanguageSource", "TxtUnits")
    if key not in english or key not in own:
        return set()
    theirs, ours = english[key].split(";"), own[key].split(";")
    return {word for word, other in zip(theirs, ours)
            if word != other.strip() and re.fullmatch(r"[A-Za-z]+", word)}


def size_sign(english, own):
    """The sign English writes between the two lengths of a size (" x ") where the language
    writes another ("×", which keeps the numbers of a right-to-left line in order)."""
    key = ("LanguageSource", "TxtSizeFormat")
    if key not in english or key not in own:
        return None
    theirs, ours = (value.replace("%s", "\0").split("\0") for value in (english[key], own[key]))
    if len(theirs) != 3 or len(ours) != 3 or theirs[1] == ours[1]:
        return None
    return re.compile(r"\d" + re.escape(theirs[1]) + r"\d")


# Widgets whose texts are captions the program writes, not values a person chose or typed.
CAPTIONS = ("QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QGroupBox", "QTabBar",
            "QMenu", "QMenuBar", "QToolButton", "QHeaderView")


def is_caption(record):
    if record["widget"] == "":
        return True
    names = record["class"]
    return names in CAPTIONS or any(names.startswith(p) for p in ("TZTToolbar", "TZTMenu"))


def records(report):
    return [json.loads(line) for line in open(report, encoding="utf-8") if line.strip()]


def untranslated(lines, reference, pieces_of_files):
    """Captions shown as in English that no language file holds."""
    english = {}
    for record in reference:
        if record["kind"] == "text":
            english.setdefault((record["form"], record["widget"]), set()).add(record["text"])
    faults = []
    for record in lines:
        if record["kind"] != "text" or not is_caption(record):
            continue
        text = record["text"].strip()
        if not re.search(r"[A-Za-z]{2}", text) or text in pieces_of_files:
            continue
        if record["text"] in english.get((record["form"], record["widget"]), ()):
            faults.append(f'untranslated: {record["form"] or "?"} "{record["window"]}" '
                          f'{record["widget"]} ({record["class"]}): "{text}"')
    return faults


def icons(lines):
    """(form, widget) -> (picture, mirror image, x, y) of every picture a button shows."""
    found = {}
    for record in lines:
        if record["kind"] == "icon":
            picture, mirror = record["detail"].split()
            found[(record["form"], record["widget"])] = (picture, mirror, record["x"], record["y"])
    return found


def arrows(lines, reference):
    """Mirror-image pairs of a row whose row the language turned but not their pictures."""
    theirs, ours = icons(reference), icons(lines)
    faults = []
    keys = sorted(theirs)
    for a in keys:
        for b in keys:
            pa, ma, xa, ya = theirs[a]
            pb, _, xb, yb = theirs[b]
            if a[0] != b[0] or pb != ma or xa >= xb or abs(ya - yb) > 8:
                continue
            if a not in ours or b not in ours:
                continue
            qa, _, xa2, _ = ours[a]
            qb, _, xb2, _ = ours[b]
            if xa2 > xb2 and qa == pa and qb == pb:
                for key, x in ((a, xa2), (b, xb2)):
                    faults.append(f'arrow: {key[0] or "?"} {key[1]}: its picture points as in '
                                  f'English while its row reads from the right (at x {x})')
    return faults


def being_mended(language):
    """The findings of window_faults_being_mended.txt for the language: faults whose mend is
    under way, shown but not failing the check. Each line "LANGUAGE: <finding as printed>", or the
start of it without the measures that follow the text."""
    known = set()
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "window_faults_being_mended.txt")
    if not os.path.exists(path):
        return known
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line and not line.startswith("#") and ": " in line:
            name, finding = line.split(": ", 1)
            if name.strip().upper() == language:
                known.add(finding)
    return known


def main():
    report, lng, language = sys.argv[1], sys.argv[2], sys.argv[3].upper()
    expected = sys.argv[sys.argv.index("--expect") + 1:] if "--expect" in sys.argv else []
    reference = None
    if "--reference" in sys.argv:
        reference = records(sys.argv[sys.argv.index("--reference") + 1])
    files = [blocks(name) for name in lng.split(",")]
    own_pieces = set()
    for texts in files:
        for value in texts.get(language, {}).values():
            own_pieces |= pieces(value)
    english_only = set()
    if language != "ENGLISH":
        for texts in files:
            english, own = texts["ENGLISH"], texts.get(language, {})
            for key, value in english.items():
                if key in own and own[key] != value:
                    english_only |= pieces(value) - own_pieces
        edition = os.path.dirname(os.path.abspath(lng.split(",")[0]))
        named, own_names = edition_names(edition, language)
        english_only |= named - own_names - own_pieces
        # Texts made only of digits, signs and units read the same in every language.
        english_only = {t for t in english_only if re.search(r"[A-Za-z]{2}", t)}
    own_names = set()
    if language != "ENGLISH":
        own_names = edition_names(os.path.dirname(os.path.abspath(lng.split(",")[0])), language)[1]
    units, foreign, sign = set(), set(), None
    if language != "ENGLISH":
        for texts in files[:1]:
            units = unit_words(texts["ENGLISH"], texts.get(language, {}))
            sign = size_sign(texts["ENGLISH"], texts.get(language, {}))
        own_words = set()
        for texts in files:
            own_words |= words(texts.get(language, {}))
        foreign = set().union(*(words(texts["ENGLISH"]) for texts in files)) - own_words

    faults, seen_forms, seen_texts = [], set(), set()
    for line in open(report, encoding="utf-8"):
        record = json.loads(line)
        kind, text = record["kind"], record.get("text", "")
        where = f'{record["form"] or "?"} "{record["window"]}" {record["widget"]} ({record["class"]})'
        if kind == "window":
            seen_forms.add(record["form"])
            continue
        if kind in ("place", "dropdown", "icon"):
            continue
        if kind in ("cut", "reversed", "row", "key", "same", "column", "iconcolumn"):
            faults.append(f'{kind}: {where}: "{text}" {record.get("detail", "")}')
            continue
        if (where, text) in seen_texts:
            continue
        seen_texts.add((where, text))
        if "$ERROR" in text:
            faults.append(f'missing text: {where}: "{text}"')
        for piece in {text.strip()} | {p.strip() for p in text.split("\n")}:
            if piece in english_only:
                faults.append(f'English: {where}: "{piece}"')
        if language != "ENGLISH":
            shown = set(re.findall(r"[A-Za-z]+", text))
            # "April" or "August" are the language's own names as well.
            if (shown - own_pieces) & set(MONTHS) or WEEK_ROW.search(text):
                faults.append(f'English date names: {where}: "{text}"')
            for unit in sorted(shown & units):
                faults.append(f'English unit "{unit}": {where}: "{text}"')
            if sign and sign.search(text):
                faults.append(f'English size sign: {where}: "{text}"')
            for fragment in re.findall(r"\(([^()]*)\)", text):
                english = set(re.findall(r"[A-Za-z]{2,}", fragment)) & foreign
                if english and not english <= units:
                    faults.append(f'English "({fragment})": {where}: "{text}"')
    if reference is not None and language != "ENGLISH":
        lines = records(report)
        faults += untranslated(lines, reference, own_pieces | own_names)
        faults += arrows(lines, reference)
    for form in expected:
        if form not in seen_forms:
            faults.append(f"not looked at: the window {form}")
    known = being_mended(language)
    # A listed line names the fault without its measures (places differ with the screen).
    listed = lambda fault: any(fault.startswith(line) for line in known)
    new = [fault for fault in faults if not listed(fault)]
    print(f"{language}: {len(seen_forms)} windows, {len(seen_texts)} texts looked at")
    for fault in new:
        print(fault)
    for fault in faults:
        if listed(fault):
            print(f"being mended: {fault}")
    counts = {}
    for fault in faults:
        rule = fault.split(":", 1)[0]
        counts[rule] = counts.get(rule, 0) + 1
    print("findings by rule: " + (", ".join(f"{rule} {n}" for rule, n in sorted(counts.items()))
                                  or "none"))
    return 1 if new else 0


if __name__ == "__main__":
    sys.exit(main())
