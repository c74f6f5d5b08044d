#!/usr/bin/python3
"""Checks what the QR search and the analysis found on a generated office
scan against what the generator put there, and prints the share of pages
searched past their first look.

usage: scan_check.py TRUTH.json PATHS.json CHUNKS.json
  TRUTH.json   the line make_office_scan.py printed
  PATHS.json   the line bench_qr_paths printed
  CHUNKS.json  the chunk list of `zerlino call AnalyzePDF ... "qr"`
Exits 1 when a code is missed or found where there is none, or when the
chunks differ from the ones the codes make.
"""
import json
import sys


def expected_starts(truth):
    separators, stamps = set(truth["separators"]), set(truth["stamps"])
    starts, start = [], 1
    for p in range(1, truth["pages"] + 1):
        if p in separators:
            if start < p:
                starts.append(start)
            start = p + 1
        elif p in stamps:
            if start < p:
                starts.append(start)
            start = p
    if start <= truth["pages"] and truth["pages"] not in separators:
        starts.append(start)
    return starts


def main():
    truth = json.load(open(sys.argv[1]))
    paths = json.load(open(sys.argv[2]))
    chunks = json.load(open(sys.argv[3]))
    found = {int(p): text for p, text in paths["found"].items()}
    want = set(truth["separators"]) | set(truth["stamps"])
    missed = sorted(want - set(found))
    extra = sorted(set(found) - want)
    pages = paths["pages"]
    print("  codes found: %d of %d (separators %d, stamps %d)%s%s" % (
        len(want & set(found)), len(want), len(truth["separators"]), len(truth["stamps"]),
        ", MISSED on pages %s" % missed if missed else "", ", FOUND WHERE NONE on %s" % extra if extra else ""))
    past = paths["pastFirstLook"]
    print("  pages searched past the first look: %d of %d (%.0f %%)" % (past, pages, 100.0 * past / pages))
    starts = [c["startPage"] for c in chunks]
    ok = starts == expected_starts(truth)
    print("  chunks: %d, %s" % (len(chunks), "as the codes make them" if ok else
                                 "DIFFER: %s, expected %s" % (starts, expected_starts(truth))))
    sys.exit(0 if ok and not missed and not extra else 1)


if __name__ == "__main__":
    main()
