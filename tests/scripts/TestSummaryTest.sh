#!/usr/bin/env bash
# scripts/test-summary on the output of a real CTest run of a small project:
# tests that pass, fail, and are skipped in each way a reason is given (a
# SKIP line, gtest's "Skipped" report, neither), and on output that ends
# before CTest's totals. Argument: the source tree.
set -u
summary="$1/scripts/test-summary"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(summary_fixture NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
add_test(NAME fails COMMAND sh -c "echo broken; exit 1")
add_test(NAME skip_line COMMAND sh -c "echo checking; echo 'SKIP: lintian is not installed'; exit 77")
add_test(NAME gtest_skip COMMAND sh -c "printf '%s\n' '[ RUN      ] A.B' 'a.cpp:7: Skipped' 'no device here' '[  SKIPPED ] A.B'; exit 77")
add_test(NAME silent_skip COMMAND sh -c "echo last words; exit 77")
set_tests_properties(skip_line gtest_skip silent_skip PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null || exit 1
(cd "$work/build" && ctest >"$work/out.txt" 2>&1)
log="$work/build/Testing/Temporary/LastTest.log"

# expect STATUS LINE ARGS...
expect() {
  local status=$1 line=$2
  shift 2
  local actual actual_status
  actual=$("$summary" "$@" 2>&1)
  actual_status=$?
  if [[ $actual_status != "$status" || $actual != "$line" ]]; then
    echo "FAIL: test-summary $*"
    echo "  status $actual_status, expected $status"
    echo "  printed  ${actual@Q}"
    echo "  expected ${line@Q}"
    failures=$((failures + 1))
  fi
}

expect 1 "dev: 1 passed, 1 failed (fails), 3 skipped (skip_line: lintian is not installed; gtest_skip: no device here; silent_skip: last words)" \
  dev "$work/out.txt" "$log"
(cd "$work/build" && ctest -R 'passes|skip_line' >"$work/good.txt" 2>&1)
expect 0 "asan: 1 passed, 0 failed, 1 skipped (skip_line: lintian is not installed)" \
  asan "$work/good.txt" "$log"
head -3 "$work/out.txt" >"$work/cut.txt"
expect 1 "release: no test results (ctest did not run to the end)" release "$work/cut.txt" "$log"

((failures == 0)) && echo "every summary line is right"
exit $((failures != 0))
