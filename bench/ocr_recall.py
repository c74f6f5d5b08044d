#!/usr/bin/env python3
"""Prints the share of the ground truth's words that a recognised text holds
(each found word counted once, case-insensitive, punctuation ignored).

usage: ocr_recall.py TRUTH.txt FOUND.txt
"""
import collections
import re
import sys


def words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.findall(r"\w+", f.read().lower())


def main():
    truth, found = words(sys.argv[1]), collections.Counter(words(sys.argv[2]))
    hits = 0
    for w in truth:
        if found[w] > 0:
            found[w] -= 1
            hits += 1
    print("%.4f" % (hits / len(truth) if truth else 0))


if __name__ == "__main__":
    main()
