# Sourced by the Wine tests' run.sh: what several of them need.

# Ends the test as one failure unless every FILE exists.
require_built() {  # require_built FILE...
  local f
  for f in "$@"; do
    if [ ! -f "$f" ]; then
      echo "missing $f: build the configuration that makes it first (see scripts/test.sh)"
      echo "0 passed, 1 failed"
      exit 1
    fi
  done
}

# Counts a check in $passed or $failed and says how it went.
passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
    passed=$((passed + 1))
  else
    echo "FAIL $what"
    failed=$((failed + 1))
  fi
}
