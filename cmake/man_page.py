#!/usr/bin/env python3
"""Writes the man page from the behaviour page, its one source.

    man_page.py doc/behaviour.md doc/s3unpack.1.in     writes the page
    man_page.py --check doc/behaviour.md doc/s3unpack.1.in

With --check it writes nothing, and fails, showing how they differ, unless
the page is the one that the behaviour page makes. The page keeps
@PROJECT_VERSION@ for CMake to fill in (cmake/packaging.cmake).

The behaviour page is Markdown of a few kinds of lines, each turned into the
man macros: a "##" heading into a section (.SH, in capitals), a paragraph
into .PP, a "- " item into a bulleted .IP and a "1. " item into a numbered
one, a fenced block into an example (.EX). In the text, a code span is set
in bold, with the words that stand for what the user gives (PROGRAM, PATH,
NAME, PID, N, and the HH of \\xHH) in italics; ** is bold, a link keeps its
text alone, and every character beyond ASCII is written as its code point. Two markers, HTML comments that Markdown does not show, say
what the man page leaves out and what it alone holds:

    <!-- begin: not in the man page -->   lines the man page leaves out,
    <!-- end: not in the man page -->     such as what Windows alone does

    <!-- man page only                    man macros that go into the page
    .SH NAME                              as they are, such as its title
    -->                                   line and its SEE ALSO
"""

import difflib
import re
import sys

SKIP_BEGIN = "<!-- begin: not in the man page -->"
SKIP_END = "<!-- end: not in the man page -->"
RAW_BEGIN = "<!-- man page only"
RAW_END = "-->"

PLACEHOLDER = re.compile(r"(?<![A-Za-z_])(PROGRAM|PATH|NAME|PID|N)(?![A-Za-z_])|(?<=\\x)HH")


class SourceError(Exception):
    pass


def escaped(text, code):
    """Text with the characters that roff reads as its own written out."""
    out = []
    for char in text:
        if char == "\\":
            out.append("\\e")
        elif code and char == "-":
            out.append("\\-")
        elif code and char == "'":
            out.append("\\(aq")
        elif code and char == "~":
            out.append("\\(ti")
        elif ord(char) > 0x7F:
            out.append(f"\\[u{ord(char):04X}]")
        else:
            out.append(char)
    return "".join(out)


def code_text(span, font_after):
    """A code span in bold, its placeholders in italics."""
    out = ["\\fB"]
    position = 0
    for match in PLACEHOLDER.finditer(span):
        out.append(escaped(span[position:match.start()], True))
        out.append("\\fI" + match.group(0) + "\\fB")
        position = match.end()
    out.append(escaped(span[position:], True))
    out.append(font_after)
    return "".join(out)


def inline(line, number):
    """A line of text in roff: code spans, ** and links."""
    pieces = line.split("`")
    if len(pieces) % 2 == 0:
        raise SourceError(f"line {number}: a code span without its closing backtick")
    out = []
    bold = False
    for index, piece in enumerate(pieces):
        if index % 2 == 1:
            out.append(code_text(piece, "\\fB" if bold else "\\fR"))
            continue
        piece = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", piece)
        if "](" in piece:
            raise SourceError(f"line {number}: a link that is not whole on its line, or holds code")
        parts = piece.split("**")
        for part_index, part in enumerate(parts):
            if part_index > 0:
                bold = not bold
                out.append("\\fB" if bold else "\\fR")
            out.append(escaped(part, False))
    if bold:
        raise SourceError(f"line {number}: ** without its closing **")
    text = "".join(out)
    # A line that starts with . or ' would be read as a request.
    return "\\&" + text if text.startswith((".", "'")) else text


def man_page(source):
    lines = source.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = []
    # What the last lines began: "section" (a heading, or nothing yet),
    # "text" (a paragraph or an item) or "gap" (after a blank line).
    state = "section"
    skipping = False
    raw = False
    fence = False
    for number, line in enumerate(lines, 1):
        if raw:
            if line == RAW_END:
                raw = False
                state = "section"
            else:
                out.append(line)
            continue
        if skipping:
            if line == SKIP_END:
                skipping = False
            elif line in (SKIP_BEGIN, RAW_BEGIN):
                raise SourceError(f"line {number}: {line} inside a part that the man page leaves out")
            continue
        if fence:
            if line.startswith("```"):
                fence = False
                out += [".EE", ".in"]
                state = "gap"
            else:
                code = escaped(line, True)
                out.append("\\&" + code if code.startswith((".", "'")) else code)
            continue
        if line == SKIP_BEGIN:
            skipping = True
        elif line == RAW_BEGIN:
            raw = True
        elif line.startswith("<!--"):
            raise SourceError(f"line {number}: a comment that is not a marker of the man page: {line}")
        elif line.startswith("```"):
            fence = True
            out += ([] if state == "section" else [".PP"]) + [".in +4n", ".EX"]
        elif line.startswith("# "):
            pass  # the page's title: the man page has its own
        elif line.startswith("## "):
            out.append(f'.SH "{inline(line[3:].upper(), number)}"')
            state = "section"
        elif line.strip() == "":
            if state == "text":
                state = "gap"
        elif line.startswith("- "):
            out += [".IP \\(bu 2", inline(line[2:], number)]
            state = "text"
        elif re.match(r"[0-9]+\. ", line):
            label, text = line.split(" ", 1)
            out += [f".IP {label} 4", inline(text, number)]
            state = "text"
        elif line.startswith(" "):
            if state != "text":
                raise SourceError(f"line {number}: an indented line outside a list item")
            out.append(inline(line.strip(), number))
        else:
            if state == "gap":
                out.append(".PP")
            out.append(inline(line, number))
            state = "text"
    for still_open, what in ((skipping, SKIP_BEGIN), (raw, RAW_BEGIN), (fence, "a fenced block")):
        if still_open:
            raise SourceError(f"{what} without its end")
    made_from = '.\\" Written from doc/behaviour.md by cmake/man_page.py: edit that page, not this one.'
    return "".join(line + "\n" for line in [made_from] + out)


def main(arguments):
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    if len(arguments) != 2:
        raise SystemExit(__doc__)
    source_path, page_path = arguments
    with open(source_path, encoding="utf-8", newline="") as source:
        try:
            page = man_page(source.read())
        except SourceError as error:
            raise SystemExit(f"{source_path}: {error}")
    if not check:
        with open(page_path, "w", encoding="ascii", newline="") as out:
            out.write(page)
        return
    with open(page_path, encoding="ascii", newline="") as committed:
        current = committed.read()
    if current != page:
        sys.stdout.writelines(difflib.unified_diff(
            current.splitlines(keepends=True), page.splitlines(keepends=True),
            page_path + " (as committed)", page_path + f" (as {source_path} makes it)"))
        raise SystemExit(f"{page_path} is not the page that {source_path} makes:"
                         f" python3 cmake/man_page.py {source_path} {page_path} writes it again")
    print(f"{page_path} is the page that {source_path} makes")


if __name__ == "__main__":
    main(sys.argv[1:])
