#!/usr/bin/env python3
"""Turns the resource string data file into a sorted C++ table.

Input lines: id, a tab, the text with C escapes (\\n, \\r, \\t, \\\\, \\"),
optionally a tab and the flag "notr" for a text that is never translated.
Blank lines and lines starting with '#' are skipped.
"""
import sys

ESCAPES = {'n': '\n', 'r': '\r', 't': '\t', '\\': '\\', '"': '"'}


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\\':
            if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
                sys.exit(f"{where}: bad escape")
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def c_literal(text):
    # Octal escapes for everything but plain printable ASCII keep the
    # literal independent of the characters that follow.
    parts = []
    for b in text.encode('utf-8'):
        ch = chr(b)
        if ch in '\\"?':
            parts.append('\\' + ch if ch != '?' else '\\077')
        elif 32 <= b < 127:
            parts.append(ch)
        else:
            parts.append('\\%03o' % b)
    return '"' + ''.join(parts) + '"'


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_resource_strings.py strings.tsv out.inc")
    entries = []
    seen = set()
    with open(sys.argv[1], encoding='utf-8') as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            where = f"{sys.argv[1]}:{n}"
            if len(fields) not in (2, 3) or not fields[0].isdigit():
                sys.exit(f"{where}: expected id<TAB>text[<TAB>notr]")
            ident = int(fields[0])
            if ident > 0xFFFFFFFF or ident in seen:
                sys.exit(f"{where}: id {ident} out of range or repeated")
            seen.add(ident)
            translate = True
            if len(fields) == 3:
                if fields[2] != 'notr':
                    sys.exit(f"{where}: unknown flag {fields[2]!r}")
                translate = False
            entries.append((ident, unescape(fields[1], where), translate))
    entries.sort()
    with open(sys.argv[2], 'w', encoding='utf-8') as out:
        out.write("// Generated from strings.tsv by gen_resource_strings.py. Do not edit.\n")
        for ident, text, translate in entries:
            out.write("{%du, %s, %s},\n" % (ident, c_literal(text), 'true' if translate else 'false'))


if __name__ == '__main__':
    main()
