#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo company when it is missing, and
# starts the module from the stand-in host. Extra arguments go to corvane-host
# (for example --profile manager).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" corvane corvane-host corvane-db
demo="${CORVANE_DEMO:-$root/demo}"
if [ ! -f "$demo/ctr_current.db" ]; then
  "$root/build/apps/db/corvane-db" demo "sqlite:$demo"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: run it under xvfb-run, e.g. xvfb-run -a scripts/run-demo.sh" >&2
  exit 2
fi
exec "$root/build/apps/host/corvane-host" --server "sqlite:$demo" "$@"
