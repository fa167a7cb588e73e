#!/usr/bin/env bash
# Fills the report workbooks from a generated register of 10,000 households (or $1) and judges
# LibreOffice's PDF of each, as the printed-workbooks test does at 500; prints each workbook's
# pages and conversion seconds (one LibreOffice run per workbook, each with its own cap) and the
# time taken.
# Run after a build: bash tools/print_check.sh [households]
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export PRINTED_HOUSEHOLDS=${1:-10000}
export PRINT_CHECK_TIMES=1
# Annex 2 of 10,000 households runs to thousands of pages: each conversion may take an hour.
export PRINT_CHECK_SECONDS=${PRINT_CHECK_SECONDS:-3600}
start=$(date +%s)
status=0
"${BUILD_DIR:-build}"/tests/test_reports_printed || status=$?
echo "households: $PRINTED_HOUSEHOLDS, seconds: $(( $(date +%s) - start )), status: $status"
exit $status
