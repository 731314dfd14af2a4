#!/usr/bin/env bash
# A private Firebird 3 server for a team (or for the tests):
#   scripts/fbserver.sh start  DIR PORT [ADDRESS]  start it, listening on ADDRESS:PORT
#                                                  (127.0.0.1 unless an address is given)
#   scripts/fbserver.sh stop   DIR PORT   stop it (by the process id in DIR/server.pid)
#   scripts/fbserver.sh status DIR PORT   exit 0 when it runs
# DIR holds everything of this server: its firebird.conf, its security
# database (user SYSDBA; its password is VELMORA_SYSDBA_PASSWORD when the
# security database is first made, plumvexor when that is not set), its lock
# folder, its log and its process id. Clients then name databases as
# localhost/PORT:/path/base.fdb (or ADDRESS/PORT:...).
# The server accepts only Firebird's own authentication with passwords (Srp)
# and only encrypted connections.
set -euo pipefail
cmd="${1:-}"; dir="${2:-}"; port="${3:-}"; address="${4:-127.0.0.1}"
if [ -z "$cmd" ] || [ -z "$dir" ] || [ -z "$port" ]; then
  echo "usage: $0 start|stop|status DIR PORT [ADDRESS]" >&2
  exit 2
fi
case "$port" in ''|*[!0-9]*) echo "PORT must be a number" >&2; exit 2;; esac
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
pidfile="$dir/server.pid"
server="${FIREBIRD_SERVER:-/usr/sbin/firebird}"

# The recorded process runs and is this server (not another process that
# got the same id after the server ended).
running() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(cat "$pidfile")"
  kill -0 "$pid" 2>/dev/null || return 1
  [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$server")" ]
}

engine_root() {
  local d
  for d in "${FIREBIRD_ENGINE_ROOT:-}" /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
    if [ -n "$d" ] && [ -f "$d/plugins/libEngine12.so" ]; then echo "$d"; return 0; fi
  done
  echo "Firebird engine not found (set FIREBIRD_ENGINE_ROOT)" >&2
  return 1
}

port_open() {
  local host="$address"
  [ "$host" = "0.0.0.0" ] && host=127.0.0.1
  (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null
}

setup() {
  local root e
  root="$(engine_root)"
  for e in plugins lib UDF firebird.msg plugins.conf; do
    [ -e "$root/$e" ] && ln -sfn "$root/$e" "$dir/$e"
  done
  # The character-set module must be a file of its own under DIR/intl: the
  # engine does not accept it through a link.
  [ -L "$dir/intl" ] && rm -f "$dir/intl"
  mkdir -p "$dir/intl"
  cp -L "$root"/intl/* "$dir/intl/"
  mkdir -p "$dir/lock"
  cat > "$dir/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = $address
ServerMode = Super
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Required
CONF
  if [ ! -f "$dir/security3.fdb" ]; then
    local sysdba_password="${VELMORA_SYSDBA_PASSWORD:-plumvexor}"
    sysdba_password="${sysdba_password//\'/\'\'}"   # a string literal of SQL
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" isql-fb -q >/dev/null <<SQL
create database '$dir/security3.fdb' user 'SYSDBA';
create user SYSDBA password '$sysdba_password' using plugin Srp;
commit;
SQL
  fi
}

case "$cmd" in
start)
  if running; then echo "already running (pid $(cat "$pidfile"))"; exit 0; fi
  if [ ! -x "$server" ]; then
    echo "$server not found: install firebird3.0-server (scripts/deps.sh)" >&2
    exit 1
  fi
  if port_open; then echo "port $port is taken" >&2; exit 1; fi
  setup
  FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" setsid "$server" >>"$dir/server.log" 2>&1 </dev/null &
  echo $! > "$pidfile"
  for _ in $(seq 1 300); do
    if port_open; then echo "started (pid $(cat "$pidfile"), port $port)"; exit 0; fi
    # (just started, the process may not have become the server yet)
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  echo "the server did not start:" >&2
  tail -n 20 "$dir/server.log" "$dir/firebird.log" >&2 2>/dev/null || true
  kill "$(cat "$pidfile")" 2>/dev/null || true
  rm -f "$pidfile"
  exit 1
  ;;
stop)
  if ! running; then rm -f "$pidfile"; echo "not running"; exit 0; fi
  pid="$(cat "$pidfile")"
  kill "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$pidfile"; echo "stopped"; exit 0; }
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$pidfile"
  echo "killed"
  ;;
status)
  if running; then echo "running (pid $(cat "$pidfile"), port $port)"; exit 0; fi
  echo "not running"
  exit 1
  ;;
*)
  echo "usage: $0 start|stop|status DIR PORT" >&2
  exit 2
  ;;
esac
