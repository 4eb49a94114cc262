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
    return run.returncode, run.stdout.splitlines()[1:]


class UnitWordsAndEnglishFragments(unittest.TestCase):
    def test_cases(self):
        for language, cls, widget, text, expected in CASES:
            with self.subTest(language=language, text=text):
                code, faults = check(language, cls, widget, text)
                self.assertEqual(code, 1 if expected else 0, faults)
                self.assertEqual(len(faults), len(expected), faults)
                for name in expected:
                    self.assertTrue(any(name in fault for fault in faults), (name, faults))


if __name__ == "__main__":
    unittest.main()
