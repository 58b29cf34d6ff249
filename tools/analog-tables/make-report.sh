#!/bin/sh
# tools/analog-tables/make-report.sh BUILD_DIR
# Runs the Analog table checks from BUILD_DIR and writes their figures to
# docs/analog-tables.md and the curve plots to docs/analog-tables/.
set -eu
cd "$(dirname "$0")/../.."
build=$1
curves=$(mktemp -d)
trap 'rm -rf "$curves"' EXIT
VELTRA_ANALOG_TABLE_REPORT=docs/analog-tables.md VELTRA_ANALOG_TABLE_CURVES="$curves" \
    "$build/tests/dsp/analog/tables/analog_table_checks" --gtest_brief=1
mkdir -p docs/analog-tables
/usr/bin/python3 tools/analog-tables/plot_curves.py "$curves" docs/analog-tables
