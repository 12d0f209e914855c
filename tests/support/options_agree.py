#!/usr/bin/env python3
"""What a program's --help names, its long options and the environment variables it reads,
every document given names too; and every long option the man page names, --help names.

    options_agree.py PROGRAM MAN_PAGE DOCUMENT...
"""

import os
import re
import subprocess
import sys

LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")
VARIABLE = re.compile(r"\b(?:[A-Z]+_)+[A-Z]+\b|\b(?<!_)DISPLAY\b")


def man_text(path):
    """The man page's words as a reader sees them: roff's escaped dashes and fonts undone."""
    with open(path, encoding="utf-8") as page:
        text = page.read()
    return re.sub(r"\\f[BIRP]", "", text.replace("\\-", "-"))


def main():
    program, man_page, documents = sys.argv[1], sys.argv[2], sys.argv[3:]
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit(f"options_agree: {program} --help ended with status {run.returncode}: {run.stderr}")
    help_text = run.stdout
    named = set(LONG_OPTION.findall(help_text)) | set(VARIABLE.findall(help_text))
    texts = {man_page: man_text(man_page)}
    for document in documents:
        with open(document, encoding="utf-8") as file:
            texts[document] = file.read()
    faults = []
    for path, text in texts.items():
        for name in sorted(named):
            if not re.search(r"(?<![\w-])" + re.escape(name) + r"(?![\w-])", text):
                faults.append(f"{path} does not name {name}, which --help names")
    # Another program's options, named where the page speaks of it ("tessaril-analyze --csv"),
    # are that program's to list.
    own = os.path.basename(program).removesuffix(".exe")
    others = re.compile(r"\b(tessaril(?:-analyze)?)\s+(?:\S+\s+)?(--[a-z][a-z-]*)")
    foreign = {m.group(2) for m in others.finditer(texts[man_page]) if m.group(1) != own}
    own_options = set(LONG_OPTION.findall(help_text))
    for option in sorted(set(LONG_OPTION.findall(texts[man_page])) - own_options - foreign):
        faults.append(f"--help does not name {option}, which {man_page} names")
    if faults:
        sys.exit("options_agree: " + "\n  ".join(faults))
    print(f"options_agree: --help, {man_page} and {' '.join(documents)} name the same options and variables")


if __name__ == "__main__":
    main()
