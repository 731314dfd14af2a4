#!/usr/bin/env bash
# Firebird's SQL shell with the engine configuration of the client
# (build/fbroot), so that it can work on a database that running clients
# have open:  scripts/isql.sh build/base.fdb
# Further arguments go to isql-fb; the user and password default to the
# ones of client.ini's defaults.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${FIREBIRD:-}" ]; then
  if [ ! -f "$top/build/fbroot/firebird.conf" ]; then
    echo "build/fbroot is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
  export FIREBIRD="$top/build/fbroot"
fi
exec isql-fb -user "${ISC_USER:-SYSDBA}" -password "${ISC_PASSWORD:-plumvexor}" "$@"
