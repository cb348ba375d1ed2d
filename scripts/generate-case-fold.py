#!/usr/bin/env python3
"""Writes src/palette/case_fold_data.cpp from resources/unicode/CaseFolding.txt: the full case
folding (statuses C and F) of every code point that folds.

  scripts/generate-case-fold.py [--check]
"""
from unicode_table import code_points, emit, records

foldings = {}
for code, status, mapping, *_ in records("CaseFolding.txt"):
    if status in ("C", "F"):
        foldings[int(code, 16)] = code_points(mapping)
assert max(len(to) for to in foldings.values()) <= 3, "CaseFolding::to holds three"

rows = "".join(
    f"    {{0x{code:X}, {{{', '.join(f'0x{c:X}' for c in to)}}}}},\n"
    for code, to in sorted(foldings.items()))
emit("palette/case_fold_data.cpp", "CaseFolding.txt",
     '#include "palette/case_fold.h"\n\n'
     "namespace zephalin {\n\n"
     "namespace {\n"
     "const CaseFolding kCaseFoldings[] = {\n"
     + rows
     + "};\n}  // namespace\n\n"
     "std::span<const CaseFolding> case_foldings() { return kCaseFoldings; }\n\n"
     "}  // namespace zephalin\n")
