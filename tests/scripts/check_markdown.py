# SPDX-License-Identifier: MIT
"""Every Markdown file under ROOT as CommonMark renders it (tables as
GitHub's dialect adds them): every fenced block closed where it was meant
to close, every link to a file leading to one that exists, every #anchor
a heading the target renders. With --sources, every code span that names
a file or folder of the sources (`caller/machine_id_query.h`) names one
that exists, CHANGES.md aside (it names what files used to be). Folders holding a CMakeCache.txt (build trees), the top folder's build/ and node_modules/ are left out.
Given FILEs, those alone (of any name). Exits 77, saying why, where this
Python has no markdown_it.
  check_markdown.py ROOT [FILE...] [--sources]"""

import os
import re
import sys
import urllib.parse

try:
    from markdown_it import MarkdownIt
except ImportError:
    print(f"SKIP: {sys.executable} has no markdown_it (Debian's python3-markdown-it)")
    sys.exit(77)

parser = MarkdownIt("commonmark").enable("table")
documents = {}  # path: (tokens, lines)


def document(path):
    if path not in documents:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        documents[path] = (parser.parse(text), text.split("\n"))
    return documents[path]


def inline_text(children):
    """The plain text of an inline run, as a heading's anchor is made from it."""
    text = ""
    for child in children or []:
        if child.type in ("text", "code_inline"):
            text += child.content
        elif child.type in ("softbreak", "hardbreak"):
            text += " "
        elif child.children:
            text += inline_text(child.children)
    return text


def anchors(path):
    """The anchors of a rendered file's headings, numbered as GitHub numbers repeats."""
    tokens, _ = document(path)
    seen = {}
    result = set()
    for i, token in enumerate(tokens):
        if token.type != "heading_open":
            continue
        slug = inline_text(tokens[i + 1].children).strip().lower()
        slug = re.sub(r"[^\w\- ]", "", slug).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def fence_problems(token, lines):
    """A fence's own lines: closed by a line of its marker alone, and no line
    inside that starts with its marker (text after a closing fence makes one)."""
    start, end = token.map
    marker = token.markup
    opening = re.compile(r"^\s*" + re.escape(marker[0]) + "{" + str(len(marker)) + ",}")
    closing = re.compile(r"^\s*" + re.escape(marker[0]) + "{" + str(len(marker)) + r",}\s*$")
    body = lines[start + 1 : end]
    problems = []
    if not body or not closing.match(body[-1]):
        problems.append(f"{start + 1}: a fenced block left open, running to the end of the file")
    else:
        body = body[:-1]
    for number, line in enumerate(body, start + 2):
        if opening.match(line):
            problems.append(f"{number}: a fence inside the block opened at line {start + 1} "
                            "(text after a closing fence does not close it)")
    return problems


def walk(root):
    for folder, subfolders, files in os.walk(root):
        # Not the project's own: build trees, the scripts' build/ (which also
        # holds the npm packages they fetch) and installed npm packages.
        subfolders[:] = sorted(d for d in subfolders
                               if d not in (".git", "node_modules")
                               and not (folder == root and d == "build")
                               and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def main():
    root = os.path.abspath(sys.argv[1])
    sources = "--sources" in sys.argv[2:]
    files = [os.path.abspath(f) for f in sys.argv[2:] if f != "--sources"]
    source_folders = {d for d in os.listdir(root)
                      if os.path.isdir(os.path.join(root, d)) and not d.startswith(".")
                      and not os.path.exists(os.path.join(root, d, "CMakeCache.txt")) and d != "build"}
    problems = []
    checked = 0
    for path in files or walk(root):
        checked += 1
        name = os.path.relpath(path, root)
        tokens, lines = document(path)
        folder = os.path.dirname(path)
        for token in tokens:
            if token.type == "fence":
                problems += [f"{name}:{p}" for p in fence_problems(token, lines)]
            if token.type != "inline":
                continue
            line = token.map[0] + 1 if token.map else 0  # the paragraph's first line
            for child in token.children or []:
                if child.type == "code_inline" and sources and name != "CHANGES.md":
                    span = child.content
                    first = span.split("/")[0]
                    if (re.fullmatch(r"[\w.-]+(/[\w.-]+)*/?", span) and "/" in span
                            and first in source_folders and not os.path.exists(os.path.join(root, span))):
                        problems.append(f"{name}:{line}: `{span}` names no file of the sources")
                target = child.attrs.get("href") if child.type == "link_open" else None
                if child.type == "image":
                    target = child.attrs.get("src")
                if not target or re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a web address, or no link
                file_part, _, fragment = target.partition("#")
                linked = os.path.normpath(os.path.join(folder, urllib.parse.unquote(file_part))) if file_part else path
                if not os.path.exists(linked):
                    problems.append(f"{name}:{line}: {target} leads to no file")
                elif fragment and (linked == path or linked.endswith(".md")) and fragment not in anchors(linked):
                    problems.append(f"{name}:{line}: {target}: no heading of "
                                    f"{os.path.relpath(linked, root)} renders as #{fragment}")
    if checked == 0:
        problems.append("no Markdown file found")
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"{checked} Markdown files render with every fence closed, every link and anchor found")


if __name__ == "__main__":
    main()
