#!/usr/bin/env bash
# Runs, as the user nobody, the unit tests that need permission bits to stop their user, which
# root's never do: as root they skip, and CI runs as root. Fails when one of them fails or skips.
#   scripts/unprivileged-tests.sh <zephalin_unit_tests binary>
set -euo pipefail
binary=$1
# A directory of nobody's own, so that no part of the build tree needs to be open to it.
work=$(mktemp -d /tmp/zephalin-unprivileged-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$binary" "$work/unit_tests"
chown -R nobody:nogroup "$work"
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
  env HOME="$work" TMPDIR="$work" "$work/unit_tests" --gtest_output="json:$work/results.json" \
  --gtest_filter='DataDirectory.ProbeFailsInADirectoryWithoutWritePermission:Profile/FailingWriteTable.*'
python3 - "$work/results.json" <<'PY'
import json, sys
needed = {"ProbeFailsInADirectoryWithoutWritePermission", "an unreadable file",
          "a file in a read-only directory"}
for suite in json.load(open(sys.argv[1]))["testsuites"]:
    for test in suite["testsuite"]:
        name = test.get("value_param", test["name"])
        if name in needed and test["result"] == "COMPLETED":
            needed.discard(name)
if needed:
    sys.exit("unprivileged-tests.sh: did not run as nobody: " + ", ".join(sorted(needed)))
PY
