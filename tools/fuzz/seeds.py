#!/usr/bin/env python3
"""Gathers seed inputs for the fuzz targets from the tests: script files, form files, the
shipped schemes and the string literals of the test sources that look like each target's
input (form_binary's corpus also holds the binary forms of the text seeds). Writes them to SEED_DIR/<target>/ (one file per input, named by content hash); the
committed corpus is these merged with libFuzzer's -merge=1 (scripts/fuzz.sh --reseed).

    tools/fuzz/seeds.py SEED_DIR
"""
import glob
import hashlib
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))

# C++ string literals, u"..." / "..." / uR"(...)" ; adjacent literals are joined.
RAW = re.compile(r'u?R"([^(\s]*)\((.*?)\)\1"', re.S)
PLAIN = re.compile(r'(?:u8|u|L)?"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {'n': '\n', 'r': '\r', 't': '\t', '0': '\0', '"': '"', "'": "'", '\\': '\\', 'a': '\a',
           'b': '\b', 'f': '\f', 'v': '\v', '?': '?'}


def unescape(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n == 'u':
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        elif n == 'x':
            m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif n in '01234567' and n != '0' or (n == '0' and i + 2 < len(body) and body[i + 2] in '01234567'):
            m = re.match(r'[0-7]{1,3}', body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES.get(n, n))
            i += 2
    return ''.join(out)


def literals(path):
    text = open(path, encoding='utf-8', errors='replace').read()
    result = [m.group(2) for m in RAW.finditer(text)]
    text = RAW.sub('""', text)
    # Join adjacent plain literals (across white space and line breaks).
    for group in re.finditer(r'(?:(?:u8|u|L)?"(?:[^"\\\n]|\\.)*"\s*)+', text):
        parts = PLAIN.findall(group.group(0))
        try:
            result.append(''.join(unescape(p) for p in parts))
        except (ValueError, AttributeError, IndexError):
            pass
    return result


def write(folder, data):
    if isinstance(data, str):
        data = data.encode('utf-8', errors='surrogatepass')
    if not data:
        return
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def files(pattern):
    return sorted(glob.glob(os.path.join(ROOT, pattern), recursive=True))


def main():
    out = sys.argv[1]
    pascal = re.compile(r'\b(begin|end|var|procedure|function|:=)\b|:=', re.I)
    for path in files('tests/scripts/pascal/*.pas') + files('tests/scripts/highlight/*.pas'):
        data = open(path, 'rb').read()
        for target in ('pas_compile', 'pas_run'):
            write(os.path.join(out, target), data)
        write(os.path.join(out, 'highlight'), b'\0' + data)
    for path in files('tests/engine/*.cpp') + files('tests/scripting/*.cpp') + files('tests/cli/*.cpp'):
        for lit in literals(path):
            if len(lit) > 3 and pascal.search(lit):
                write(os.path.join(out, 'pas_compile'), lit)
                write(os.path.join(out, 'pas_run'), lit)
    forms = re.compile(r'^\s*(object|inherited|inline)\s', re.I)
    for path in files('tests/designer/forms/*'):
        data = open(path, 'rb').read()
        write(os.path.join(out, 'form_text'), data)
        write(os.path.join(out, 'form_load'), b'\0' + data)
    for path in files('tests/designer/*.cpp') + files('tests/platform/rtl/*.cpp') + files('tests/cli/*.cpp'):
        for lit in literals(path):
            if forms.match(lit):
                write(os.path.join(out, 'form_text'), lit)
                write(os.path.join(out, 'form_load'), '\1' + lit)
            elif lit.startswith('TPF0'):
                write(os.path.join(out, 'form_binary'), lit.encode('latin-1', errors='ignore'))
                write(os.path.join(out, 'form_load'), b'\0' + lit.encode('latin-1', errors='ignore'))
    for name in ('Pascal', 'JScript', 'VBScript'):
        write(os.path.join(out, 'scheme_syntax'), open(os.path.join(ROOT, 'data/schemes', name + '.xml'), 'rb').read())
    write(os.path.join(out, 'scheme_attrs'), open(os.path.join(ROOT, 'data/schemes/Default.xml'), 'rb').read())
    for lit in literals(os.path.join(ROOT, 'tests/editor/QZVSedSchemes_test.cpp')) + \
            literals(os.path.join(ROOT, 'tests/editor/QZVSedParser_test.cpp')):
        if '<SchemeList' in lit or '<Scheme ' in lit:
            write(os.path.join(out, 'scheme_syntax'), lit)
        elif '<Attributes' in lit:
            write(os.path.join(out, 'scheme_attrs'), lit)
        elif len(lit) > 8:
            write(os.path.join(out, 'highlight'), '\0' + lit)
    for path in files('tests/ide/*.cpp'):
        for lit in literals(path):
            if re.search(r'<\s*scriptproject', lit, re.I) or lit.startswith('<?xml'):
                write(os.path.join(out, 'project'), lit)
    for path in files('tests/docking/*.cpp') + files('tests/docking/*.h'):
        for lit in literals(path):
            if '<sitelist' in lit or '<site ' in lit:
                write(os.path.join(out, 'layout'), lit)


if __name__ == '__main__':
    main()
