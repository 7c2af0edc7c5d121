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

# Through the functions that started the servers: as root PostgreSQL runs as its own user again.
fault_pg_restart() {
  sup_pg_launch "$SUP_PG_STARTED" "$SUP_TEST_PG_PORT" 60 >/dev/null
  fault_pg_pid
}

fault_fb_restart() {
  sup_fb_launch "$SUP_SERVERS_DIR/fb" "$SUP_TEST_FB_PORT" || { echo "ERRO: o Firebird não reiniciou" >&2; return 1; }
  echo "$SUP_FB_PID" >"$SUP_SERVERS_DIR/fb.pid"
  echo "$SUP_FB_PID"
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
