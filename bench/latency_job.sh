#!/usr/bin/env bash
# Latency benchmark: the search of 80 products by zelvo-fetch (empty keyword,
# --order 0) against the sample marketplace as if it were far away. Pages and
# pictures each go through a zelvo-latency-relay playing the round trip time
# (one relay in front of the marketplace for the pages, one the pages name as
# the pictures' origin), and the pictures are served at a realistic size, over
# HTTP/2 from a listener of their own as a real picture host does. The
# job runs four ways: without and with --images, at the default 300 ms pause
# and at --request-interval 0. The table gives the seconds of each (the median
# of --runs runs), the ratio with/without pictures at the default pause, what
# each picture adds at no pause, and zelvo-fetch's peak RSS.
# Usage: bench/latency_job.sh [--rtt MS] [--picture-kb N] [--http1] [--runs N] [--build-dir DIR]
#   --rtt MS         round trip time the relays play (default 50; 0: no delay)
#   --picture-kb N   size of every picture (default 40)
#   --http1          pictures over HTTP/1.1 from the pages' own listener instead
#   --runs N         runs of each way, the median reported (default 1)
#   --build-dir DIR  build folder (default build); the three programs are
#                    built there first when missing or out of date
set -euo pipefail
cd "$(dirname "$0")/.."

rtt=50
picture_kb=40
runs=1
build=build
http1=0
while (($#)); do
    case $1 in
        --rtt) rtt=$2; shift 2 ;;
        --picture-kb) picture_kb=$2; shift 2 ;;
        --http1) http1=1; shift ;;
        --runs) runs=$2; shift 2 ;;
        --build-dir) build=$2; shift 2 ;;
        *) echo "latency_job: unknown option $1 (see the head of $0)" >&2; exit 2 ;;
    esac
done
for value in "$rtt" "$picture_kb" "$runs"; do
    [[ $value =~ ^[0-9]+$ ]] || { echo "latency_job: $value is not a whole number" >&2; exit 2; }
done
((runs >= 1)) || { echo "latency_job: --runs wants 1 or more" >&2; exit 2; }

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" \
    --target zelvo-sample-market zelvo-fetch zelvo-latency-relay zelvo_category_db >/dev/null
bin=$build/bin

time_tool=
if [[ -x /usr/bin/time ]]; then time_tool=/usr/bin/time; fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Stops the programs started so far (a failed attempt's).
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}

# The first line the background program PID writes to FILE, once it is there
# (empty when the program ends first, or after 10 s): first_line FILE PID.
first_line() {
    local line=
    for _ in $(seq 100); do
        line=$(head -n 1 "$1" 2>/dev/null || true)
        [[ -n $line ]] && break
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n $line ]] || line=$(head -n 1 "$1" 2>/dev/null || true)
    echo "$line"
}

# Starts a relay: relay NAME TARGET PORT; sets relay_port (empty when it could not listen).
relay() {
    "$bin/zelvo-latency-relay" --target "$2" --port "$3" --rtt "$rtt" --lifetime 3600 \
        >"$work/$1.txt" 2>"$work/$1.err" &
    pids+=($!)
    relay_port=$(first_line "$work/$1.txt" $!)
    [[ $relay_port =~ ^[0-9]+$ ]] || relay_port=
}

# The pages must name the picture relay's port before that relay can point at
# the marketplace's port: a port is found free (by a relay that is let go at
# once), the marketplace names it, then the picture relay takes it. Should
# another program take it in between, everything starts again.
base=
for _ in 1 2 3 4 5; do
    relay probe 1 0
    picture_port=$relay_port
    stop_all
    [[ -n $picture_port ]] || continue
    h2=()
    if ((!http1)); then h2=(--picture-h2); fi
    "$bin/zelvo-sample-market" --port 0 --ca-out "$work/ca.pem" --lifetime 3600 \
        --picture-kb "$picture_kb" --picture-origin "https://127.0.0.1:$picture_port" "${h2[@]}" \
        >"$work/market.txt" 2>"$work/market.err" &
    pids+=($!)
    market=$(first_line "$work/market.txt" $!)
    if [[ $market != https://127.0.0.1:*/ ]]; then
        echo "latency_job: the sample marketplace did not start" >&2
        cat "$work/market.err" >&2
        exit 1
    fi
    market_port=${market#https://127.0.0.1:}
    market_port=${market_port%/}
    # With HTTP/2 the pictures come from the listener on the second line.
    picture_target=$market_port
    if ((!http1)); then
        picture_target=$(sed -n 2p "$work/market.txt")
        picture_target=${picture_target#https://127.0.0.1:}
        picture_target=${picture_target%/}
    fi
    relay pictures "$picture_target" "$picture_port"
    if [[ $relay_port != "$picture_port" ]]; then
        stop_all
        continue
    fi
    relay pages "$market_port" 0
    [[ -n $relay_port ]] || { echo "latency_job: the page relay did not start" >&2; exit 1; }
    base=https://127.0.0.1:$relay_port/
    break
done
[[ -n $base ]] || { echo "latency_job: no free port for the picture relay" >&2; exit 1; }

mkdir -p "$work/data/db"
cp "$bin/db/zlv_data.db" "$work/data/db/"

# One job: run NAME INTERVAL_MS PICTURES(0/1); appends "seconds rss_kb pictures" to NAME.times.
# A marketplace gone for good fails the job after a short outage wait, not the default half hour.
run() {
    local name=$1 interval=$2 pictures=$3
    local out=$work/$name.csv
    local images=()
    rm -rf "$work/$name.pictures" "$out"
    if ((pictures)); then
        mkdir -p "$work/$name.pictures"
        images=(--images "$work/$name.pictures")
    fi
    local timed=()
    if [[ -n $time_tool ]]; then timed=("$time_tool" -f %M -o "$work/$name.rss"); fi
    local start end
    start=$(date +%s.%N)
    if ! "${timed[@]}" "$bin/zelvo-fetch" --out "$out" --data-dir "$work/data" \
        --base-address "$base" --ca-file "$work/ca.pem" --order 0 \
        --request-interval "$interval" --outage-wait 30 "${images[@]}" \
        2>"$work/$name.progress"; then
        echo "latency_job: the job $name failed" >&2
        tail -n 5 "$work/$name.progress" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    local products=$(($(wc -l <"$out") - 1))
    if ((products != 80)); then
        echo "latency_job: $name: expected 80 product lines, got $products" >&2
        exit 1
    fi
    # The pictures went through their relay, not straight to the marketplace.
    if ! grep -aq "https://127.0.0.1:$picture_port/img/" "$out"; then
        echo "latency_job: $name: no picture address under the picture relay" >&2
        exit 1
    fi
    local saved=0
    if ((pictures)); then saved=$(find "$work/$name.pictures" -type f | wc -l); fi
    local rss=-
    if [[ -n $time_tool ]]; then rss=$(tail -n 1 "$work/$name.rss"); fi
    echo "$start $end $rss $saved" |
        awk '{ printf "%.3f %s %d\n", $2 - $1, $3, $4 }' >>"$work/$name.times"
}

for _ in $(seq "$runs"); do
    run plain300 300 0
    run pictures300 300 1
    run plain0 0 0
    run pictures0 0 1
done

# The median of the seconds, the largest RSS and the picture count of NAME's runs.
summary() {
    sort -n "$work/$1.times" | awk '
        { seconds[NR] = $1; if ($2 != "-" && $2 > rss) rss = $2; pictures = $3 }
        END {
            median = NR % 2 ? seconds[(NR + 1) / 2] : (seconds[NR / 2] + seconds[NR / 2 + 1]) / 2
            printf "%.3f %s %d\n", median, rss ? rss : "-", pictures
        }'
}

read -r plain300 rss_plain300 _ <<<"$(summary plain300)"
read -r pictures300 rss_pictures300 count300 <<<"$(summary pictures300)"
read -r plain0 rss_plain0 _ <<<"$(summary plain0)"
read -r pictures0 rss_pictures0 count0 <<<"$(summary pictures0)"
if ((count300 != count0)); then
    echo "latency_job: the picture runs saved $count300 and $count0 pictures" >&2
    exit 1
fi

proto=HTTP/2
if ((http1)); then proto=HTTP/1.1; fi
awk -v rtt="$rtt" -v kb="$picture_kb" -v proto="$proto" -v runs="$runs" -v n="$count0" \
    -v p300="$plain300" -v q300="$pictures300" -v p0="$plain0" -v q0="$pictures0" \
    -v r1="$rss_plain300" -v r2="$rss_pictures300" -v r3="$rss_plain0" -v r4="$rss_pictures0" '
function kb_or_dash(value) { return value == "-" ? "-" : sprintf("%d KB", value) }
BEGIN {
    printf "search of 80 products (empty keyword, --order 0), pages and pictures behind relays\n"
    printf "round trip %d ms, pictures %d KB over %s, %d pictures saved; median of %d run(s)\n\n",
           rtt, kb, proto, n, runs
    printf "%-10s %18s %15s %8s %24s\n", "pause", "without pictures", "with pictures", "ratio",
           "peak RSS without / with"
    printf "%-10s %16.3f s %13.3f s %7.2fx %24s\n", "300 ms", p300, q300, q300 / p300,
           kb_or_dash(r1) " / " kb_or_dash(r2)
    printf "%-10s %16.3f s %13.3f s %7.2fx %24s\n", "0 ms", p0, q0, q0 / p0,
           kb_or_dash(r3) " / " kb_or_dash(r4)
    printf "\nfloor of the pauses at 300 ms: %.1f s (81 pages x 300 ms)\n", 81 * 0.3
    printf "pictures at 0 ms pause: %.3f s more, %.1f ms a picture\n", q0 - p0,
           n ? 1000 * (q0 - p0) / n : 0
}'
