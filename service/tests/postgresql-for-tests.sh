#!/usr/bin/env bash
# A private PostgreSQL server for the service's tests, apart from any other on the machine.
#   postgresql-for-tests.sh start STATE_DIR   start one; STATE_DIR/url then holds its libpq address
#   postgresql-for-tests.sh stop STATE_DIR    stop it and remove its files
#   postgresql-for-tests.sh env STATE_DIR     print "export RIVETTA_TEST_POSTGRESQL=..." for a shell
# When RIVETTA_TEST_POSTGRESQL is set already, start and stop do nothing: the tests use that server.
#
# The server listens on a Unix socket in a scratch folder of its own (no TCP port), so any number of
# runs beside each other never meet. PostgreSQL refuses to run as root: as root the server runs as the
# user "postgres" (made by Debian's package), which owns the scratch folder.
set -euo pipefail

action="${1:-}"
state="${2:-}"
if [ -z "$action" ] || [ -z "$state" ]; then
    echo "usage: $0 start|stop|env STATE_DIR" >&2
    exit 2
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    [ -f "$state/folder" ] || return 0
    local folder
    folder=$(cat "$state/folder")
    if [ -d "$folder/data" ]; then
        as_server_user "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    rm -f "$state/folder" "$state/url"
}

case "$action" in
    start)
        if [ -n "${RIVETTA_TEST_POSTGRESQL:-}" ]; then
            echo "Using the PostgreSQL server of RIVETTA_TEST_POSTGRESQL" >&2
            exit 0
        fi
        if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
            echo "PostgreSQL is not installed (Debian package postgresql)" >&2
            exit 1
        fi
        mkdir -p "$state"
        # one left by a run that was stopped before its end
        stop_server

        folder=$(mktemp -d /tmp/rivetta-postgresql.XXXXXX)
        chmod 755 "$folder"
        if [ "$(id -u)" -eq 0 ]; then
            chown postgres: "$folder"
        fi
        echo "$folder" >"$state/folder"

        as_server_user "$bin/initdb" -D "$folder/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 ||
            { cat "$folder/initdb.log" >&2; exit 1; }
        # a scratch server: speed over durability
        as_server_user "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
            -o "-c listen_addresses= -c unix_socket_directories=$folder -c max_connections=400 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null ||
            { cat "$folder/server.log" >&2; exit 1; }

        echo "postgresql:///postgres?host=$folder&user=postgres" >"$state/url"
        echo "PostgreSQL for the tests is running on $folder" >&2
        ;;
    stop)
        if [ -n "${RIVETTA_TEST_POSTGRESQL:-}" ] && [ ! -f "$state/folder" ]; then
            exit 0
        fi
        stop_server
        ;;
    env)
        if [ ! -f "$state/url" ]; then
            echo "No server started in $state" >&2
            exit 1
        fi
        echo "export RIVETTA_TEST_POSTGRESQL='$(cat "$state/url")'"
        ;;
    *)
        echo "usage: $0 start|stop|env STATE_DIR" >&2
        exit 2
        ;;
esac
