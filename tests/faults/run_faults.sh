#!/usr/bin/env bash
# Runs the fault suite on database servers of its own: the suite kills them by their PIDs, so the
# shared servers that scripts/test starts for the other tests are never touched.
#   run_faults.sh TEST_BINARY [ARGS...]   starts PostgreSQL and Firebird, runs the binary, stops them
#   run_faults.sh --restart pg|fb         (from the suite) starts a killed server again on its folder
#                                         and port, and prints its new PID
set -euo pipefail
SUP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$SUP_ROOT/scripts/servers.sh"

fault_pg_pid() { head -n 1 "$SUP_PG_STARTED/data/postmaster.pid"; }

# Dead or a zombie (where nothing reaps the killed postmaster, its lock file names it still).
fault_gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
  [ -z "$state" ] || [ "$state" = Z ]
}

fault_pg_restart() {
  local dir=$SUP_PG_STARTED pid
  pid=$(fault_pg_pid 2>/dev/null || true)
  if [ -n "$pid" ] && fault_gone "$pid"; then rm -f "$dir/data/postmaster.pid" "$dir"/sock/.s.PGSQL.*; fi
  runuser -u postgres -- "$SUP_PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $SUP_TEST_PG_PORT -k $dir/sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >/dev/null
  fault_pg_pid
}

fault_fb_restart() {
  local dir=$SUP_SERVERS_DIR/fb pid
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock setsid "$SUP_FB_SERVER" </dev/null >>"$dir/server.log" 2>&1 &
  pid=$!
  sup_wait_port "$SUP_TEST_FB_PORT" "$pid" 100 || { echo "ERRO: o Firebird não reiniciou" >&2; return 1; }
  echo "$pid" >"$SUP_SERVERS_DIR/fb.pid"
  echo "$pid"
}

if [ "${1:-}" = --restart ]; then
  case ${2:-} in
    pg) fault_pg_restart ;;
    fb) fault_fb_restart ;;
    *) echo "Use --restart pg ou --restart fb" >&2; exit 2 ;;
  esac
  exit 0
fi

[ $# -ge 1 ] || { echo "Uso: $0 BINARIO_DO_TESTE [ARGUMENTOS...]" >&2; exit 2; }
sup_servers_start >/dev/null
# The suite restarts Firebird under a new PID: stop the one that runs at the end.
trap 'SUP_FB_PID=$(cat "$SUP_SERVERS_DIR/fb.pid" 2>/dev/null || echo "$SUP_FB_PID"); sup_servers_stop' EXIT
echo "$SUP_FB_PID" >"$SUP_SERVERS_DIR/fb.pid"
export SUP_SERVERS_DIR SUP_PG_STARTED
export SUP_FAULT_SCRIPT=$SUP_ROOT/tests/faults/run_faults.sh
export SUP_FAULT_PG_PIDFILE=$SUP_PG_STARTED/data/postmaster.pid SUP_FAULT_FB_PIDFILE=$SUP_SERVERS_DIR/fb.pid
"$@"
