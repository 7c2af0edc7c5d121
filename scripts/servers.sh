# Starts and stops the Firebird and PostgreSQL servers that the database tests use, on 127.0.0.1.
# Sourced by scripts/test; exports SUP_TEST_PG_* and SUP_TEST_FB_* for CTest. Installs nothing:
# each server is a throw-away instance in a temporary folder, on a free port, stopped on exit.
SUP_ROOT=${SUP_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
SUP_PG_BIN=${SUP_PG_BIN:-/usr/lib/postgresql/15/bin}
SUP_FB_ROOT=${SUP_FB_ROOT:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
SUP_FB_SERVER=${SUP_FB_SERVER:-/usr/sbin/firebird}
source "$SUP_ROOT/scripts/root.sh"

# PostgreSQL refuses to run as root: as root its server runs as the postgres user (through the
# sudo helper), as anyone else as that user, in a folder of their own.
sup_pg_run() {
  if [ "$(id -u)" = 0 ]; then sup_as_root runuser -u postgres -- "$@"; else "$@"; fi
}

sup_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

sup_secret() { head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9'; }

# Writes a secret to an owner-only file and prints its path.
sup_secret_file() {
  local file=$1
  (umask 077; sup_secret > "$file")
  echo "$file"
}

# Waits until something listens on the port; gives up at once when the server process is gone.
sup_wait_port() {
  local port=$1 pid=$2 tries=${3:-100}
  for ((i = 0; i < tries; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

sup_fail_server() {
  local what=$1 log=$2
  echo "ERRO: o servidor $what não iniciou. Log ($log):" >&2
  [ -f "$log" ] && tail -n 40 "$log" >&2
  sup_servers_stop
  return 1
}

# Starts the server of a folder made by sup_pg_start on its port (also after a crash: a lock file
# left by a postmaster that is gone, or a zombie of it, is removed first).
sup_pg_launch() {
  local dir=$1 port=$2 wait=${3:-60} pid state
  pid=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null || true)
  if [ -n "$pid" ]; then
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ]; then rm -f "$dir/data/postmaster.pid" "$dir"/sock/.s.PGSQL.*; fi
  fi
  sup_pg_run "$SUP_PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t "$wait" \
    -o "-p $port -k $dir/sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start
}

sup_pg_start() {
  local dir=$SUP_SERVERS_DIR/pg port
  port=$(sup_free_port)
  mkdir -p "$dir/sock"
  sup_secret_file "$SUP_SERVERS_DIR/pg-admin.pw" >/dev/null
  sup_secret_file "$SUP_SERVERS_DIR/pg-reader.pw" >/dev/null
  if [ "$(id -u)" = 0 ]; then
    sup_as_root install -m 600 -o postgres "$SUP_SERVERS_DIR/pg-admin.pw" "$dir/initdb.pw"
    sup_as_root chown -R postgres: "$dir"
  else
    install -m 600 "$SUP_SERVERS_DIR/pg-admin.pw" "$dir/initdb.pw"
  fi
  if ! sup_pg_run "$SUP_PG_BIN/initdb" -D "$dir/data" -U postgres -A scram-sha-256 \
      --pwfile="$dir/initdb.pw" -E UTF8 --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1; then
    sup_fail_server PostgreSQL "$dir/initdb.log"; return 1
  fi
  rm -f "$dir/initdb.pw"
  if ! sup_pg_launch "$dir" "$port" 30 >/dev/null 2>&1; then
    sup_fail_server PostgreSQL "$dir/server.log"; return 1
  fi
  SUP_PG_STARTED=$dir
  # Passwords reach psql through its environment and input, never a command line.
  if ! PGPASSWORD=$(cat "$SUP_SERVERS_DIR/pg-admin.pw") SUP_READER_PW=$(cat "$SUP_SERVERS_DIR/pg-reader.pw") bash -c '
      set -e
      q() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$1" -U postgres "${@:2}"; }
      q "$1" -d postgres -c "CREATE DATABASE sup_test ENCODING '\''UTF8'\'' TEMPLATE template0"
      printf "CREATE ROLE sup_leitor LOGIN PASSWORD '\''%s'\'';\n" "$SUP_READER_PW" | q "$1" -d postgres
      q "$1" -d sup_test -f "$2/db/postgresql/schema.sql"
      q "$1" -d sup_test -c "GRANT USAGE ON SCHEMA public TO sup_leitor; GRANT SELECT ON ALL TABLES IN SCHEMA public TO sup_leitor"
    ' _ "$port" "$SUP_ROOT" >"$dir/setup.log" 2>&1; then
    sup_fail_server "PostgreSQL (criação do banco de teste)" "$dir/setup.log"; return 1
  fi
  export SUP_TEST_PG_HOST=127.0.0.1 SUP_TEST_PG_PORT=$port SUP_TEST_PG_DB=sup_test
  export SUP_TEST_PG_USER=sup_leitor SUP_TEST_PG_PASSWORD_FILE=$SUP_SERVERS_DIR/pg-reader.pw
  export SUP_TEST_PG_ADMIN_USER=postgres SUP_TEST_PG_ADMIN_PASSWORD_FILE=$SUP_SERVERS_DIR/pg-admin.pw
  echo "PostgreSQL de teste em 127.0.0.1:$port (banco sup_test)"
}

# Starts the server of a folder made by sup_fb_start (again after a crash too) and waits for its
# port; SUP_FB_PID is its process.
sup_fb_launch() {
  local dir=$1 port=$2
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock setsid "$SUP_FB_SERVER" </dev/null >>"$dir/server.log" 2>&1 &
  SUP_FB_PID=$!
  sup_wait_port "$port" "$SUP_FB_PID" 100
}

sup_fb_start() {
  local dir=$SUP_SERVERS_DIR/fb port f
  port=$(sup_free_port)
  mkdir -p "$dir/lock" "$dir/data"
  for f in firebird.msg intl lib plugins UDF plugins.conf fbtrace.conf; do
    [ -e "$SUP_FB_ROOT/$f" ] && ln -s "$SUP_FB_ROOT/$f" "$dir/$f"
  done
  cat >"$dir/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
AuthServer = Srp
UserManager = Srp
CONF
  : >"$dir/databases.conf"
  sup_secret_file "$SUP_SERVERS_DIR/fb-admin.pw" >/dev/null
  sup_secret_file "$SUP_SERVERS_DIR/fb-reader.pw" >/dev/null
  local admin_pw reader_pw
  admin_pw=$(cat "$SUP_SERVERS_DIR/fb-admin.pw")
  reader_pw=$(cat "$SUP_SERVERS_DIR/fb-reader.pw")
  # Its own root folder, lock folder and security database: nothing of an installed service is used.
  if ! printf "create database '%s'; commit; create user SYSDBA password '%s' using plugin Srp; commit;\n" \
      "$dir/security3.fdb" "$admin_pw" | FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock isql-fb -q -user SYSDBA \
      >"$dir/setup.log" 2>&1 || grep -q 'failed' "$dir/setup.log"; then
    sup_fail_server "Firebird (base de segurança)" "$dir/setup.log"; return 1
  fi
  if ! sup_fb_launch "$dir" "$port"; then
    [ -f "$dir/firebird.log" ] && cat "$dir/firebird.log" >>"$dir/server.log"
    sup_fail_server Firebird "$dir/server.log"; return 1
  fi
  local target="127.0.0.1/$port:$dir/data/sup_test.fdb"
  if ! {
      printf "create database '%s' user 'SYSDBA' password '%s' page_size 16384 default character set UTF8;\n" "$target" "$admin_pw"
      printf "create user SUP_LEITOR password '%s' using plugin Srp; commit;\n" "$reader_pw"
      cat "$SUP_ROOT/db/firebird/schema.sql"
      printf "commit;\n"
      for t in FILIAL REGIAO OPERADOR COMPRADOR ARVPROD PRODUTO FORNECEDOR PRODFORN; do
        printf "grant select on %s to SUP_LEITOR;\n" "$t"
      done
      printf "grant execute on function NVLSTR to SUP_LEITOR; commit;\n"
    } | FIREBIRD=$dir isql-fb -q -b >>"$dir/setup.log" 2>&1 || grep -q 'failed' "$dir/setup.log"; then
    sup_fail_server "Firebird (criação do banco de teste)" "$dir/setup.log"; return 1
  fi
  # Embedded Firebird in the tests locks in a folder of this run, not in a /tmp/firebird another user may own.
  mkdir -p "$SUP_SERVERS_DIR/fb-embedded-lock"
  export FIREBIRD_LOCK=$SUP_SERVERS_DIR/fb-embedded-lock
  export SUP_TEST_FB_HOST=127.0.0.1 SUP_TEST_FB_PORT=$port SUP_TEST_FB_DB=$dir/data/sup_test.fdb
  export SUP_TEST_FB_DIR=$dir/data SUP_TEST_FB_USER=SUP_LEITOR SUP_TEST_FB_PASSWORD_FILE=$SUP_SERVERS_DIR/fb-reader.pw
  export SUP_TEST_FB_ADMIN_USER=SYSDBA SUP_TEST_FB_ADMIN_PASSWORD_FILE=$SUP_SERVERS_DIR/fb-admin.pw
  echo "Firebird de teste em 127.0.0.1:$port ($SUP_TEST_FB_DB)"
}

# The mail tests' SMTP server (tests/mail/smtp_server.py, Debian's aiosmtpd): without TLS, with STARTTLS
# and with implicit TLS on three free ports, a throw-away certificate for 127.0.0.1, one user with AUTH.
sup_smtp_start() {
  local dir=$SUP_SERVERS_DIR/smtp plain starttls tls
  mkdir -p "$dir/mail"
  if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
      -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
      -keyout "$dir/key.pem" -out "$dir/cert.pem" >"$dir/openssl.log" 2>&1; then
    sup_fail_server "SMTP (certificado)" "$dir/openssl.log"; return 1
  fi
  sup_secret_file "$dir/password" >/dev/null
  plain=$(sup_free_port); starttls=$(sup_free_port); tls=$(sup_free_port)
  setsid /usr/bin/python3 "$SUP_ROOT/tests/mail/smtp_server.py" "$dir/mail" "$dir/cert.pem" "$dir/key.pem" \
    comprador "$dir/password" "$plain" "$starttls" "$tls" </dev/null >"$dir/server.log" 2>&1 &
  SUP_SMTP_PID=$!
  if ! sup_wait_port "$tls" "$SUP_SMTP_PID" 100; then sup_fail_server SMTP "$dir/server.log"; return 1; fi
  export SUP_TEST_SMTP_PORT=$plain SUP_TEST_SMTP_STARTTLS_PORT=$starttls SUP_TEST_SMTP_TLS_PORT=$tls
  export SUP_TEST_SMTP_CA=$dir/cert.pem SUP_TEST_SMTP_USER=comprador SUP_TEST_SMTP_PASSWORD_FILE=$dir/password
  export SUP_TEST_SMTP_MAIL=$dir/mail
  echo "SMTP de teste em 127.0.0.1:$plain (STARTTLS $starttls, TLS $tls)"
}

sup_servers_start() {
  SUP_SERVERS_DIR=$(mktemp -d /tmp/sup-servers.XXXXXX)
  chmod 711 "$SUP_SERVERS_DIR" # as root, the postgres user must reach its own folder inside
  sup_pg_start || return 1
  sup_fb_start || return 1
  sup_smtp_start || return 1
}

sup_servers_stop() {
  if [ -n "${SUP_PG_STARTED:-}" ]; then
    sup_pg_run "$SUP_PG_BIN/pg_ctl" -D "$SUP_PG_STARTED/data" -m fast -w stop >/dev/null 2>&1 || true
    SUP_PG_STARTED=
  fi
  if [ -n "${SUP_FB_PID:-}" ]; then
    kill "$SUP_FB_PID" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do kill -0 "$SUP_FB_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$SUP_FB_PID" 2>/dev/null || true
    wait "$SUP_FB_PID" 2>/dev/null || true
    SUP_FB_PID=
  fi
  if [ -n "${SUP_SMTP_PID:-}" ]; then
    kill "$SUP_SMTP_PID" 2>/dev/null || true
    wait "$SUP_SMTP_PID" 2>/dev/null || true
    SUP_SMTP_PID=
  fi
  [ "${FIREBIRD_LOCK:-}" = "${SUP_SERVERS_DIR:-}/fb-embedded-lock" ] && unset FIREBIRD_LOCK
  if [ -n "${SUP_SERVERS_DIR:-}" ] && [ -d "$SUP_SERVERS_DIR" ]; then
    rm -rf "$SUP_SERVERS_DIR"
    SUP_SERVERS_DIR=
  fi
}
