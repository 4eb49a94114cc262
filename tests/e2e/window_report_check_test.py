#!/usr/bin/env python3
"""What window_report_check.py finds in a window report, on lines the program writes: each
case is one shown text (a window's caption, a drop-down's item, a status panel) in one
interface language, judged against the sample edition's language files."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
EDITION = HERE.parent.parent / "data" / "edition"
LANGUAGE_FILES = f'{EDITION / "albumen.lng"},{EDITION / "albumen.albumen-sample.lng"}'

SIZE_BOX = "SplitterBottom/panBottom/PageControl/qt_tabwidget_stackedwidget/tsSize/cbResample"
CASES = [
    # (language, class, widget, shown text, what the faults found name, or [] for none)
    # The image editor's size list as the Hebrew window showed it: English "mm" in brackets
    # between Hebrew words, in the closed box and in its open list.
    # Its Latin "x" between the numbers turned them around in the right-to-left line.
    ("Hebrew", "albumen::TZTComboBox", SIZE_BOX, "גודל ממוקם (mm): 140 x 105",
     ['"mm"', "size sign"]),
    ("Hebrew", "QComboBoxListView", "QComboBoxListView", "עמוד (mm): 216 × 286", ['"mm"']),
    ("Hebrew", "albumen::TZTComboBox", SIZE_BOX, 'גודל ממוקם (מ"מ): 140 × 105', []),
    ("Hebrew", "QComboBoxListView", "QComboBoxListView", 'תמונה 150 x 100 מ"מ', ["size sign"]),
    ("Hebrew", "QComboBoxListView", "QComboBoxListView", 'תמונה 150 × 100 מ"מ', []),
    # A status panel composed in code holds nothing translated at all.
    ("Hebrew", "TStatusPanel", "StatusBar/StatusPanel1",
     "1600 × 1200 px  =  135.47 × 101.60 mm", ['"mm"', '"px"']),
    ("Hebrew", "TStatusPanel", "StatusBar/StatusPanel1",
     '1600 × 1200 פיקסלים  =  135.47 × 101.60 מ"מ', []),
    ("Hebrew", "TStatusPanel", "StatusBar/StatusPanel2", "58.9 %", []),
    ("Hebrew", "QListWidget", "lbPhotos", "photo.jpg|120 KB", ['"KB"']),
    ("Hebrew", "albumen::TZTSpinEdit", "tsWorkspace/seditGridSize", "5 mm", ['"mm"']),
    ("Hebrew", "albumen::TZTSpinEdit", "tsWorkspace/seditGridSize", '5 מ"מ', []),
    # German writes these units as English does: no fault.
    ("German", "albumen::TZTComboBox", SIZE_BOX, "Platzierte Größe (mm): 151 x 113", []),
    ("German", "TStatusPanel", "StatusBar/StatusPanel1",
     "1600 x 1200 px  =  135,47 x 101,60 mm", []),
    # A bracketed English word inside a German caption; the German one passes.
    ("German", "QLabel", "tsWorkspace/labRotationSnap", "Drehschritte (degrees):",
     ['"(degrees)"']),
    ("German", "QLabel", "tsWorkspace/labRotationSnap", "Drehschritte (Grad):", []),
    # In English everything English is right.
    ("English", "albumen::TZTComboBox", SIZE_BOX, "Placed size (mm): 140 x 105", []),
]


def faults_of(output):
    """The faults of the check's output: the lines between its summary and its count by rule."""
    return [line for line in output.splitlines()[1:] if not line.startswith("findings by rule:")]


def report_line(kind, window, widget, cls, text):
    return json.dumps({"kind": kind, "window": window, "form": "frmImageEdit", "widget": widget,
                       "class": cls, "text": text, "x": 0, "y": 0}, ensure_ascii=False)


def check(language, cls, widget, text):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.jsonl")
        with open(report, "w", encoding="utf-8") as out:
            out.write(report_line("window", "Photo", "", "TfrmImageEdit", "Photo") + "\n")
            out.write(report_line("text", "Photo", widget, cls, text) + "\n")
        run = subprocess.run([sys.executable, str(HERE / "window_report_check.py"), report,
                              LANGUAGE_FILES, language], capture_output=True, text=True)
    return run.returncode, faults_of(run.stdout)


class UnitWordsAndEnglishFragments(unittest.TestCase):
    def test_cases(self):
        for language, cls, widget, text, expected in CASES:
            with self.subTest(language=language, text=text):
                code, faults = check(language, cls, widget, text)
                self.assertEqual(code, 1 if expected else 0, faults)
                self.assertEqual(len(faults), len(expected), faults)
                for name in expected:
                    self.assertTrue(any(name in fault for fault in faults), (name, faults))


def judged(language, lines, reference):
    """The faults the check finds in `lines` (records) against an English `reference`."""
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for name, records in (("report", lines), ("english", reference)):
            names.append(os.path.join(folder, name + ".jsonl"))
            with open(names[-1], "w", encoding="utf-8") as out:
                for record in [{"kind": "window", "widget": "", "class": "TfrmCheck",
                                "text": "Check"}] + records:
                    full = {"window": "Check", "form": "frmCheck", "x": 0, "y": 0, "text": ""}
                    full.update(record)
                    out.write(json.dumps(full, ensure_ascii=False) + "\n")
        run = subprocess.run([sys.executable, str(HERE / "window_report_check.py"), names[0],
                              LANGUAGE_FILES, language, "--reference", names[1]],
                             capture_output=True, text=True)
    return faults_of(run.stdout)


def icon(widget, picture, mirror, x):
    return {"kind": "icon", "widget": widget, "class": "QToolButton",
            "detail": f"{picture} {mirror}", "x": x, "y": 100}


def text(widget, cls, shown):
    return {"kind": "text", "widget": widget, "class": cls, "text": shown}


class OutsideTheTranslation(unittest.TestCase):
    """A caption that reads as in English and that no language file holds."""
    def test_cases(self):
        cases = [
            # (language, class, English text, the language's text, found)
            # A platform window's own strings: in no language file at all.
            ("German", "QLabel", "Paper source", "Paper source", True),
            ("Hebrew", "QLabel", "Colour, 300 dpi", "Colour, 300 dpi", True),
            # Translated, or English in the language's own file too ("OK"): no fault.
            ("German", "QLabel", "Scanner", "Scanner-Quelle", False),
            ("German", "QPushButton", "OK", "OK", False),
            # A value a person chose (a list's item, a field) is no caption.
            ("German", "QListWidget", "Holiday 2026.jpg", "Holiday 2026.jpg", False),
            # Numbers and signs read the same in every language.
            ("Hebrew", "QLabel", "300 %", "300 %", False),
        ]
        for language, cls, english, shown, found in cases:
            with self.subTest(language=language, shown=shown):
                faults = judged(language, [text("labMode", cls, shown)],
                                [text("labMode", cls, english)])
                self.assertEqual(any(f.startswith("untranslated:") for f in faults), found,
                                 faults)


class DirectionPictures(unittest.TestCase):
    """The pre-order check's page arrows: back and next are mirror images of each other."""
    def test_cases(self):
        english = [icon("btPrev", "a", "b", 10), icon("btNext", "b", "a", 40),
                   icon("btZoom", "c", "d", 70)]
        cases = [
            # (the Hebrew row, arrows found)
            # The row turned about, the pictures kept: both point inwards.
            ([icon("btPrev", "a", "b", 40), icon("btNext", "b", "a", 10),
              icon("btZoom", "c", "d", 70)], 2),
            # The row turned and the pictures swapped (or mirrored): right.
            ([icon("btPrev", "b", "a", 40), icon("btNext", "a", "b", 10)], 0),
            # A row kept from left to right with its pictures: right as well.
            ([icon("btPrev", "a", "b", 10), icon("btNext", "b", "a", 40)], 0),
        ]
        for hebrew, found in cases:
            with self.subTest(hebrew=hebrew):
                faults = judged("Hebrew", hebrew, english)
                self.assertEqual(sum(f.startswith("arrow:") for f in faults), found, faults)
        # German reads from the left: its rows are never turned.
        self.assertEqual(judged("German", english, english), [])


if __name__ == "__main__":
    unittest.main()
