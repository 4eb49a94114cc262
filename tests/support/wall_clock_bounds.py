#!/usr/bin/python3
"""Lists every place where a test bounds the time on the wall tightly: an upper bound
(EXPECT_LT, ASSERT_LE, ...) on what a QElapsedTimer or a std::chrono clock measured, and the
time limit of a QTest::qWaitFor or a QTRY_..._WITH_TIMEOUT, under 10 seconds.

On a machine busy with other work (a whole suite at a load of five times its processors)
work of a fixed size takes many times its quiet wall time, while its CPU time stays: a test
bounds the work itself with a CpuStopwatch (tests/support/CpuTime.h), and gives a wait for
another thread, process or server at least 10 seconds more than it should need. A bound
that is a sum ("timeout + 10000") passes when one of its numbers is 10000 or more.
  wall_clock_bounds.py <source folder>     exit code 1 when a place is found
"""
import os
import re
import sys

GENEROUS_MS = 10000
CLOCK = re.compile(r"\b(?:QElapsedTimer|std::chrono::\w+_clock::time_point|auto)\s+(\w+)\s*(?:;|=\s*std::chrono::\w+_clock::now)")
UPPER = re.compile(r"\b(?:EXPECT|ASSERT)_(?:LT|LE)\(\s*(\w+)(?:\.(?:elapsed|nsecsElapsed)\(\))?\s*,\s*(.*)\);")
WAIT = re.compile(r"\b(?:QTest::qWaitFor|QTRY_\w+_WITH_TIMEOUT)\(")


def last_argument(text, start):
    """The last argument of the call whose "(" ends at `start`, and the call's end."""
    depth, argument = 1, start
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return text[argument:i], i
        elif c == "," and depth == 1:
            argument = i + 1
    return "", len(text)


def generous(bound, nanoseconds=False):
    numbers = [int(n.replace("'", "")) for n in re.findall(r"(?<![\w.])(\d[\d']*)(?![\w.])", bound)]
    limit = GENEROUS_MS * (1000000 if nanoseconds else 1)
    return any(n >= limit for n in numbers)


def places(root):
    found = []
    for folder, _, files in os.walk(os.path.join(root, "tests")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            text = open(path, encoding="utf-8", errors="replace").read()
            clocks = set(CLOCK.findall(text))
            # what a clock measured, kept in a variable of its own
            for clock in list(clocks):
                clocks |= set(re.findall(r"(\w+)\s*=\s*(?:std::max<\w+>\()?%s\.elapsed\(\)" % clock, text))
            lines = text.split("\n")
            line_of = lambda at: text.count("\n", 0, at) + 1
            for number, line in enumerate(lines, 1):
                upper = UPPER.search(line)
                if upper and upper.group(1) in clocks and not generous(
                        upper.group(2), "nsecsElapsed" in line):
                    found.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
            for wait in WAIT.finditer(text):
                limit, _ = last_argument(text, wait.end())
                if "{" in limit or not generous(limit):
                    number = line_of(wait.start())
                    found.append(f"{os.path.relpath(path, root)}:{number}: {lines[number - 1].strip()}")
    return found


def main():
    found = places(sys.argv[1])
    for place in found:
        print(place)
    if found:
        print(f"{len(found)} wall-clock bounds under {GENEROUS_MS} ms: bound the CPU time of "
              "fixed work (CpuStopwatch), give a wait a generous limit")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
