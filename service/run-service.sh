#!/usr/bin/env bash
# Runs the companion search service over the default corpus (the Python documentation of the
# python3-doc package), keeping its index in DATA_DIR/search-index.sqlite. The first run builds
# the index; later runs only read again what changed. Extra arguments go to "serve"
# (for example --port 0 or --check-keys).
#   service/run-service.sh DATA_DIR [serve options...]
# QUILLMOOR_SEARCH_SERVICE names the executable, QUILLMOOR_CORPUS another folder to index.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 DATA_DIR [serve options...]" >&2
  exit 2
fi
data_dir=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

bin=${QUILLMOOR_SEARCH_SERVICE:-}
if [ -z "$bin" ]; then
  for candidate in "$here/../build/service/quillmoor-search-service" \
                   "$here/../build-service/service/quillmoor-search-service" \
                   "$(command -v quillmoor-search-service || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then bin=$candidate; break; fi
  done
fi
if [ -z "$bin" ]; then
  echo "$0: quillmoor-search-service not found; build it or set QUILLMOOR_SEARCH_SERVICE" >&2
  exit 1
fi

corpus=${QUILLMOOR_CORPUS:-}
if [ -z "$corpus" ]; then
  for candidate in /usr/share/doc/python3/html /usr/share/doc/python3-doc/html /usr/share/doc/python3.11/html; do
    if [ -d "$candidate" ]; then corpus=$candidate; break; fi
  done
fi
if [ -z "$corpus" ]; then
  echo "$0: no corpus found; install python3-doc or set QUILLMOOR_CORPUS" >&2
  exit 1
fi

mkdir -p "$data_dir"
# _sources holds the reST sources of the HTML pages: the same texts again, left out.
exec "$bin" serve --db "$data_dir/search-index.sqlite" --corpus "$corpus" --exclude _sources "$@"
