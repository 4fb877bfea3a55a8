#!/usr/bin/env bash
# Whole-job benchmark: one search of 80 products by zelvo-fetch against the
# sample marketplace on 127.0.0.1, with the default 300 ms pause after each
# page. The job reads 81 pages (the result page and 80 product pages), so it
# cannot take less than 81 x 300 ms; the report gives the wall time against
# that floor.
# Usage: bench/whole_job.sh [BIN_DIR]   (default build/bin, built beforehand)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}

work=$(mktemp -d)
market=
cleanup() {
    if [[ -n $market ]]; then
        kill "$market" 2>/dev/null || true
        wait "$market" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/zelvo-sample-market" --port 0 --ca-out "$work/ca.pem" --lifetime 300 >"$work/market.txt" &
market=$!
base=
for _ in $(seq 100); do
    base=$(head -n 1 "$work/market.txt" 2>/dev/null || true)
    [[ $base == https://* ]] && break
    sleep 0.1
done
[[ $base == https://* ]] || { echo "whole_job: the sample marketplace did not start" >&2; exit 1; }

mkdir -p "$work/data/db"
cp "$bin/db/zlv_data.db" "$work/data/db/"

start=$(date +%s.%N)
"$bin/zelvo-fetch" --out "$work/job.csv" --data-dir "$work/data" --base-address "$base" \
    --ca-file "$work/ca.pem" --order 0 2>"$work/progress.txt"
end=$(date +%s.%N)

products=$(($(wc -l <"$work/job.csv") - 1))
if ((products != 80)); then
    echo "whole_job: expected 80 product lines, got $products" >&2
    exit 1
fi
awk -v start="$start" -v end="$end" -v pages=81 -v pause=0.300 'BEGIN {
    wall = end - start
    floor = pages * pause
    printf "search of 80 products, %d pages, %.0f ms pause after each\n", pages, pause * 1000
    printf "wall time  %7.3f s\n", wall
    printf "floor      %7.3f s  (%d x %.0f ms)\n", floor, pages, pause * 1000
    printf "above it   %7.3f s  (%.1f%%, %.1f ms a page)\n", wall - floor,
           100 * (wall - floor) / floor, 1000 * (wall - floor) / pages
}'
