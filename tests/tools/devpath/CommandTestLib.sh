# Sourced by the devpath command tests, after they set devpath (the binary)
# and work (their temporary directory): fail counts a failure with its
# message, run and expect drive the binary.
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run ARGS...: sets out, err, status (standard input from /dev/null).
run() {
  out="$("$devpath" "$@" </dev/null 2>"$work/stderr")"
  status=$?
  err="$(cat "$work/stderr")"
}

# expect STATUS STDOUT STDERR-PATTERN -- ARGS...
expect() {
  local want_status="$1" want_out="$2" want_err="$3"
  shift 4
  run "$@"
  if [[ "$status" != "$want_status" || "$out" != "$want_out" || "$err" != $want_err ]]; then
    fail "devpath $*"
    echo "  status $status, expected $want_status"
    echo "  stdout ${out@Q}"
    echo "  expected ${want_out@Q}"
    echo "  stderr ${err@Q}, expected pattern ${want_err@Q}"
  fi
}
