#!/usr/bin/env python3
"""Writes src/palette/decomposition_data.cpp from resources/unicode/UnicodeData.txt: the full
canonical decomposition of every code point that has one (Hangul syllables aside, which carry
no accents) and the canonical combining class of every code point whose class is not 0.

  scripts/generate-decomposition.py [--check]
"""
from unicode_table import code_points, emit, records

direct = {}
classes = {}
for code, _name, _category, combining, _bidi, mapping, *_ in records("UnicodeData.txt"):
    if mapping and not mapping.startswith("<"):
        direct[int(code, 16)] = code_points(mapping)
    if combining != "0":
        classes[int(code, 16)] = int(combining)


def full(code):
    return [part for c in direct.get(code, [code]) for part in (full(c) if c in direct else [c])]


decompositions = {code: full(code) for code in direct}
assert max(len(to) for to in decompositions.values()) <= 4, "Decomposition::to holds four"

# The name key folds the letters that decomposition leaves; none may fold into an accent or
# into a letter that would decompose again.
foldings = {int(code, 16): code_points(mapping)
            for code, status, mapping, *_ in records("CaseFolding.txt") if status in ("C", "F")}
for to in list(decompositions.values()) + [[c] for c in foldings if c not in decompositions]:
    for letter in (c for c in to if c not in classes):
        for folded in foldings.get(letter, []):
            assert folded not in classes and folded not in decompositions, hex(letter)

runs = []
for code in sorted(classes):
    if runs and runs[-1][1] == code - 1 and runs[-1][2] == classes[code]:
        runs[-1][1] = code
    else:
        runs.append([code, code, classes[code]])

decomposition_rows = "".join(
    f"    {{0x{code:X}, {{{', '.join(f'0x{c:X}' for c in to)}}}}},\n"
    for code, to in sorted(decompositions.items()))
class_rows = "".join(f"    {{0x{first:X}, 0x{last:X}, {ccc}}},\n" for first, last, ccc in runs)
emit("palette/decomposition_data.cpp", "UnicodeData.txt",
     '#include "palette/decomposition.h"\n\n'
     "namespace zephalin {\n\n"
     "namespace {\n"
     "const Decomposition kDecompositions[] = {\n"
     + decomposition_rows
     + "};\n\n"
     "const CombiningClassRun kCombiningClasses[] = {\n"
     + class_rows
     + "};\n}  // namespace\n\n"
     "std::span<const Decomposition> canonical_decompositions() { return kDecompositions; }\n\n"
     "std::span<const CombiningClassRun> combining_class_runs() { return kCombiningClasses; }\n\n"
     "}  // namespace zephalin\n")
