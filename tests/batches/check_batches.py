#!/usr/bin/env python3
"""Keeps the files of the unity-built libraries and test programs independent of their
batch-mates, reading the batches and their compile commands from compile_commands.json.

  check_batches.py <build folder> alone   every file compiles on its own
  check_batches.py <build folder> names   no two files of one library or test program
                                          define the same private name

A batch holds a few neighbouring files of the sorted file list, so which files share one
changes whenever a file is added or removed. A file that uses a helper or an include of a
batch-mate builds today and breaks the file-by-file build: "alone" compiles each file
syntax-only with its batch's flags and precompiled header, on every CPU the process may use.
A private name that two files of one target each define breaks the batch that puts them
side by side tomorrow: "names" reads every file's own names at namespace scope (anonymous
namespaces, static functions and variables, constants, types, aliases, enumerators, macros
left defined) and names each one that two files of a target define.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import time
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

TOKEN = re.compile(r"""
    (?P<raw>R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])+')
  | (?P<comment>//[^\n]*|/\*(?:.|\n)*?\*/)
  | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<scope>::)
  | (?P<punct>[{}()\[\];=<>,:~*&.!?|^%+\-/@\#])
  | (?P<space>\s+)
""", re.VERBOSE | re.MULTILINE)

DEFINE = re.compile(r"^\s*#\s*(define|undef)\s+([A-Za-z_]\w*)")
TYPE_HEADS = {"class", "struct", "union", "enum"}
SPECIFIERS = {"static", "inline", "constexpr", "consteval", "constinit", "const", "extern",
              "thread_local", "volatile", "mutable", "typename", "unsigned", "signed"}


def tokens(text):
    """(kind, text, line) of the code, without comments and spaces; strings become one token,
    preprocessor lines give their #define and #undef."""
    line = 1
    for match in TOKEN.finditer(text):
        kind = "string" if match.lastgroup in ("raw", "delim") else match.lastgroup
        value = match.group(0)
        if kind == "directive":
            found = DEFINE.match(value)
            if found:
                yield (found.group(1), found.group(2), line)
        elif kind not in ("comment", "space"):
            yield (kind, value, line)
        line += value.count("\n")


def bare(parts):
    """A statement without its template header and attributes."""
    words = list(parts)
    while words and words[0][1] == "template":
        depth, i = 0, 1
        while i < len(words):
            if words[i][1] == "<":
                depth += 1
            elif words[i][1] == ">":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        words = words[i + 1:]
    cleaned, depth = [], 0
    for t in words:
        if t[1] == "[" and cleaned and cleaned[-1][1] == "[" and depth == 0:
            cleaned.pop()
            depth = 2
            continue
        if depth:
            depth += {"[": 1, "]": -1}.get(t[1], 0)
            depth = 0 if depth <= 0 else depth
            continue
        cleaned.append(t)
    return cleaned


def private_names(text):
    """{name: first line} of what a file defines for itself at namespace scope: everything in
    an anonymous namespace, static functions and variables, constants, and the types,
    aliases and unscoped enumerators it defines; macros it defines and leaves defined."""
    found = {}
    macros = {}
    # Each open brace: "namespace", "anonymous", "linkage" (extern "C"), "enum" (unscoped,
    # its enumerators are names of the enclosing scope), or "other".
    stack = []
    statement = []
    pending = None  # what the brace being closed ends: None or "statement"

    def at_namespace_scope():
        return all(kind in ("namespace", "anonymous", "linkage") for kind in stack)

    def anonymous():
        return "anonymous" in stack

    def add(name, line):
        if name and name not in found:
            found[name] = line

    def declared(parts, private):
        """The name a declaration at namespace scope introduces, when it is private."""
        words = bare(parts)
        if not words:
            return
        texts = [t[1] for t in words]
        head = texts[0]
        if head in ("using",):
            if len(texts) > 2 and texts[1] != "namespace" and texts[2] == "=":
                add(texts[1], words[1][2])
            return
        if head == "typedef":
            names = [t for t in words if t[0] == "name"]
            if names:
                add(names[-1][1], names[-1][2])
            return
        if head in ("namespace", "friend", "static_assert"):
            return
        # The name: the last plain name before the first (, =, {, [ or ; outside <...>.
        angle, name = 0, None
        for i, t in enumerate(words):
            if t[1] == "<" and i > 0 and words[i - 1][0] == "name" and words[i - 1][1] != "operator":
                angle += 1
            elif t[1] == ">" and angle:
                angle -= 1
            elif angle:
                continue
            elif t[1] in ("(", "=", "{", "[", ";", ":"):
                break
            elif t[0] == "name" and t[1] not in SPECIFIERS:
                qualified = i > 0 and words[i - 1][0] == "scope"
                name = None if qualified else t
        if name is None:
            return
        before = texts[:words.index(name)]
        if "operator" in before or not [w for w in before if w not in ("static", "inline")]:
            return  # an operator, a macro's call (TEST(...)) or a constructor
        is_static = "static" in before
        is_constant = ("const" in before or "constexpr" in before) and "extern" not in before
        function = i < len(words) and words[i][1] == "("
        if function and is_constant and not (private or is_static):
            # const QColor kOlive(0x80, 0x80, 0x00) is an object; const Foo& shared(); a
            # function of the whole program
            depth, literal = 0, False
            for t in words[i:]:
                depth += {"(": 1, ")": -1}.get(t[1], 0)
                literal = literal or t[0] in ("number", "string", "char")
                if depth == 0:
                    break
            if not literal:
                return
        if not (private or is_static or is_constant):
            return
        add(name[1], name[2])
        if function:
            return
        # int kA = 1, kB = 2;
        depth = 0
        for j in range(i, len(words) - 1):
            text = words[j][1]
            if text in ("(", "[", "{", "<"):
                depth += 1
            elif text in (")", "]", "}", ">"):
                depth -= 1
            elif text == "," and depth == 0 and words[j + 1][0] == "name" and j + 2 < len(words) \
                    and words[j + 2][1] in ("=", "[", "{", "(", ",", ";"):
                add(words[j + 1][1], words[j + 1][2])

    def type_head(parts):
        """The name of a class, struct, union or enum a statement defines, and its kind."""
        texts = [t[1] for t in parts]
        for i, text in enumerate(texts):
            if text in TYPE_HEADS:
                rest = parts[i + 1:]
                scoped = text == "enum" and rest and rest[0][1] in ("class", "struct")
                if scoped:
                    rest = rest[1:]
                names = [t for t in rest if t[0] == "name" and t[1] not in ("final", "alignas")]
                # class X : public Y — the name is the first after the keyword
                name = names[0] if names and rest and rest[0][0] == "name" else None
                if name and len(rest) > 1 and rest[1][0] == "scope":
                    name = None  # struct TFoo::Private: a member of a class of a header
                if text == "enum" and not scoped:
                    return name, "enum"
                return name, "type"
            if text in ("=", "("):
                return None, None
        return None, None

    macro_call = 0  # length of a statement that is a macro's call, until the next token
    for kind, value, line in tokens(text):
        if macro_call and at_namespace_scope():
            if value not in ("{", ";"):
                statement = statement[macro_call:]
            macro_call = 0
        if kind in ("define", "undef"):
            if kind == "define":
                macros[value] = line
            else:
                macros.pop(value, None)
            continue
        if stack and stack[-1] == "enum":
            if value == "}":
                stack.pop()
                statement.append((kind, value, line))
                continue
            if kind == "name" and (not statement or statement[-1][1] in ("{", ",")):
                add(value, line)
            statement.append((kind, value, line))
            continue
        if not at_namespace_scope():
            if value == "{":
                stack.append("other")
            elif value == "}":
                stack.pop()
                if at_namespace_scope() and pending == "statement":
                    statement = []
                    pending = None
            continue
        # at namespace scope
        if value == ";":
            declared(statement + [(kind, value, line)], anonymous())
            statement = []
            continue
        if value == "}":
            if stack:
                stack.pop()
            statement = []
            continue
        if value == "{":
            texts = [t[1] for t in statement]
            if texts and texts[0] == "namespace":
                stack.append("anonymous" if len(texts) == 1 else "namespace")
                statement = []
                continue
            if texts[:1] == ["extern"] and len(statement) == 2 and statement[1][0] == "string":
                stack.append("linkage")
                statement = []
                continue
            name, what = type_head(statement)
            if what:
                if name:
                    add(name[1], name[2])
                if what == "enum":
                    stack.append("enum")
                    statement = [(kind, value, line)]
                else:
                    stack.append("other")
                    pending = None  # the statement goes on to its ;
                continue
            top = 0
            has_equals = has_paren = False
            for t in bare(statement):
                if t[1] == "(":
                    if top == 0 and not has_equals:
                        has_paren = True
                    top += 1
                elif t[1] == ")":
                    top -= 1
                elif t[1] == "=" and top == 0:
                    has_equals = True
            if has_paren and not has_equals:
                # a function's body; a macro's call (TEST(...)) declares nothing of ours
                declared(statement, anonymous())
                stack.append("other")
                pending = "statement"
                statement = []
                continue
            if not statement:  # a block of its own (a constructor's body after its initializers)
                stack.append("other")
                pending = "statement"
                continue
            stack.append("other")  # an initializer: the statement goes on to its ;
            pending = None
            statement.append((kind, value, line))
            continue
        # A macro's call without a semicolon of its own (Q_DECLARE_METATYPE(X)) ends where
        # its parentheses close.
        statement.append((kind, value, line))
        if value == ")" and statement[0][0] == "name" and len(statement) > 2 \
                and statement[1][1] == "(" and statement[0][1].isupper():
            depth = 0
            for t in statement[1:]:
                depth += {"(": 1, ")": -1}.get(t[1], 0)
            if depth == 0:
                macro_call = len(statement)
    for name, line in macros.items():
        found.setdefault(name, line)
    return found


INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
BATCH = re.compile(r"^.*/CMakeFiles/([^/]+)\.dir/Unity/unity_(\d+)_cxx\.cxx$")


def batches(build):
    """{target: [(command, folder, [file...]) per batch, in batch order]}."""
    targets = defaultdict(list)
    for entry in json.loads((build / "compile_commands.json").read_text()):
        match = BATCH.match(entry["file"])
        if match:
            command = entry.get("arguments") or shlex.split(entry["command"])
            files = INCLUDE.findall(Path(entry["file"]).read_text())
            targets[match.group(1)].append(
                (int(match.group(2)), command, entry["directory"], files))
    return {target: [found[1:] for found in sorted(batches)]
            for target, batches in targets.items()}


def syntax_only(command, source):
    """The batch's compile command for one of its files, checking syntax and meaning only."""
    result, skip = [], False
    for argument in command:
        if skip:
            skip = False
        elif argument in ("-o", "-c"):  # the object and the batch
            skip = True
        else:
            result.append(argument)
    return result + ["-fsyntax-only", source]


def first_lines(text, count=25):
    kept = [line for line in text.splitlines() if line.strip()]
    return "\n".join(kept[:count]) + ("\n..." if len(kept) > count else "")


def alone(targets):
    """(files checked, [(file, compiler errors)])."""
    jobs = []
    for found in targets.values():
        for command, folder, files in found:
            # The first file of a batch has no batch-mate before it: the build compiled it
            # alone already.
            jobs += [(source, syntax_only(command, source), folder) for source in files[1:]]

    def compile_one(job):
        source, command, folder = job
        done = subprocess.run(command, cwd=folder, capture_output=True, text=True)
        return None if done.returncode == 0 else (source, first_lines(done.stderr + done.stdout))

    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        failures = [failed for failed in pool.map(compile_one, jobs) if failed]
    return len(jobs), failures


def shared_names(targets, root):
    """(files read, [(target and name, where each file defines it)])."""
    count, clashes = 0, []
    for target, found in sorted(targets.items()):
        where = defaultdict(list)
        for _, _, files in found:
            for source in files:
                count += 1
                for name, line in private_names(Path(source).read_text(errors="replace")).items():
                    where[name].append(f"{os.path.relpath(source, root)}:{line}")
        clashes += [(f"{target}: {name}", "\n".join(places))
                    for name, places in sorted(where.items()) if len(places) > 1]
    return count, clashes


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("alone", "names"):
        sys.exit(__doc__)
    build, mode = Path(sys.argv[1]).resolve(), sys.argv[2]
    targets = batches(build)
    if not targets:
        print("SKIP: no unity batches in this build (ALBUMEN_UNITY_BUILD is off)")
        sys.exit(77)
    started = time.monotonic()
    if mode == "alone":
        checked, failures = alone(targets)
        fault = "needs what only a batch-mate gives it (an include, a helper)"
    else:
        checked, failures = shared_names(targets, Path(__file__).resolve().parents[2])
        fault = "defines a private name that another file of its target defines too"
    print(f"{checked} files checked in {time.monotonic() - started:.0f} s")
    for name, text in failures:
        print(f"\n== {name}\n{text}")
    if failures:
        print(f"\n{len(failures)} found: a file {fault}. Rename the name, or move a helper "
              "that files share into a header (tests/support for the tests).")
        sys.exit(1)


if __name__ == "__main__":
    main()
