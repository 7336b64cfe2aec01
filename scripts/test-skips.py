#!/usr/bin/env python3
"""Says how many tests of a ctest run skipped and why, one line per reason.

    test-skips.py JUNIT.xml      (written by ctest --output-junit)

A reason is the first line of what the test gave when it skipped (GTEST_SKIP() << "..."); tests that gave the
same reason count together. The reasons come most frequent first.
"""
import collections
import re
import sys
import xml.etree.ElementTree as ET

SKIPPED_AT = re.compile(r"^\S.*:\d+: Skipped$")


def reason(output):
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if SKIPPED_AT.match(line):
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                if following.strip():
                    text = following.strip()
                    return text if len(text) <= 160 else text[:157] + "..."
            return "(no reason given)"
    return "(no reason given)"


def main():
    if len(sys.argv) != 2:
        print("usage: test-skips.py JUNIT.xml", file=sys.stderr)
        return 2
    try:
        suite = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"no test results to count the skipped tests: {error}", file=sys.stderr)
        return 1
    cases = suite.findall("testcase")
    reasons = collections.Counter()
    for case in cases:
        if case.find("skipped") is not None:
            out = case.find("system-out")
            reasons[reason(out.text if out is not None else "")] += 1
    skipped = sum(reasons.values())
    if not skipped:
        print(f"Skipped: none of {len(cases)} tests.")
        return 0
    print(f"Skipped: {skipped} of {len(cases)} tests, because:")
    for text, count in sorted(reasons.items(), key=lambda item: (-item[1], item[0])):
        print(f"  {count:4}  {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
