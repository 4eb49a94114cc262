"""Building the program alone builds every file of the edition it runs on beside it: its about
pictures, clip-art, calendar styles and scripts are drawn and packed by tools, and a program
built without them starts with an empty about box and calendars without styles.
  program_builds_its_edition.py <ninja> <build folder> <program, relative to the build folder>"""
import os
import subprocess
import sys

ninja, build, program = sys.argv[1:4]


def tool(*arguments):
    return subprocess.run([ninja, "-C", build, "-t", *arguments], capture_output=True,
                          text=True, check=True).stdout


def relative(path):
    return os.path.relpath(path, build) if os.path.isabs(path) else path


edition = os.path.dirname(program) + "/"
made = {relative(line.rsplit(":", 1)[0]) for line in tool("targets", "all").splitlines()}
parts = sorted(p for p in made if p.startswith(edition) and p != program)


def everything_before(target):
    """Every file and target the build makes or reads before the target, order-only ones too."""
    seen, level = {target}, [target]
    while level:
        found, inputs = set(), False
        for line in tool("query", *level).splitlines():
            if line.startswith("  "):
                inputs = line.startswith("  input:") or (inputs and line.startswith("    "))
                if inputs and line.startswith("    "):
                    found.add(line.split()[-1])
            else:
                inputs = False
        level = sorted(found - seen)
        seen |= found
    return {relative(p) for p in seen}


needed = everything_before(program)
missing = [p for p in parts if p not in needed]
if not parts:
    sys.exit("FAILED: the build makes no file of the edition beside " + program)
if missing:
    sys.exit("FAILED: building %s alone leaves out:\n  %s" % (program, "\n  ".join(missing)))
print("%d files of the edition are built with %s" % (len(parts), program))
