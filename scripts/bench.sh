#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", Release), makes the demo database at each size, runs every figure of
# the benchmark table and prints it: for each figure the median of several runs and its ratio to a reference
# measured in the same run.
#
#   scripts/bench.sh [--sizes 10000,100000[,1000000]] [--runs N] [--only report|peers|lookup|startup|jobs]
#                    [--no-pg] [--no-office] [--record]
#
# --sizes    the numbers of articles (default 10000,100000; the 1,000,000 row takes several minutes more)
# --runs     runs of each figure (default 5; at 1,000,000 articles at most 2)
# --only     run one part of the table alone (repeatable); --record then keeps the other parts' last figures
#            out of the table, so record a whole run. "peers" is the runner against its named peers alone
#            (below 1,000,000 articles), which "report" runs too
# --no-pg    skip the PostgreSQL columns (otherwise a private server is loaded at each size)
# --no-office skip the LibreOffice reference
# --record   also write the table to bench/RESULTS.md
#
# The lookup figures, and the end of the program with a preview and a lookup count at work, are taken at the
# largest size given. Raw results: build/bench/results/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sizes=10000,100000
runs=5
with_pg=1
with_office=1
record=0
only=()
while (($#)); do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-pg) with_pg=0; shift ;;
    --no-office) with_office=0; shift ;;
    --only) only+=("$2"); shift 2 ;;
    --record) record=1; shift ;;
    *) echo "usage: $0 [--sizes N,N,...] [--runs N] [--only PART] [--no-pg] [--no-office] [--record]" >&2
       exit 2 ;;
  esac
done
with_report=1 with_peers=1 with_lookup=1 with_startup=1 with_jobs=1
if ((${#only[@]})); then
  with_report=0 with_peers=0 with_lookup=0 with_startup=0 with_jobs=0
  for part in "${only[@]}"; do
    case "$part" in
      report) with_report=1 with_peers=1 ;;
      peers) with_peers=1 ;;
      lookup) with_lookup=1 ;;
      startup) with_startup=1 ;;
      jobs) with_jobs=1 ;;
      *) echo "--only: report, peers, lookup, startup or jobs" >&2; exit 2 ;;
    esac
  done
fi
IFS=, read -r -a size_list <<<"$sizes"
largest=$(printf '%s\n' "${size_list[@]}" | sort -n | tail -n 1)

scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build build/bench --target dalvemo make_demo_db bench_report bench_report_proc bench_lookup \
  bench_startup bench_bare_window bench_jobs bench_program

build=$root/build/bench
bin=$build/bench
results=$build/results
rm -rf "$results"
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$build/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The real program (bench_program) finds its report files beside itself, as dalvemo does.
ln -sfn ../app/reports "$bin/reports"

# One virtual X server for the real program's runs, which need a display of their own (the window, the
# preview as a clerk sees them); it ends with the script.
xvfb_pid=
display_file=$results/.display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
program_display=:$(cat "$display_file")
pg_stop=
trap '[[ -n $pg_stop ]] && $pg_stop >/dev/null 2>&1; kill "$xvfb_pid" 2>/dev/null || true' EXIT
# What the real program needs from the user's account: an empty home, whose documents folder gets the PDF.
program_home=$build/program-home

runs_at() {  # the runs for a size: the big database gets fewer
  if (($1 >= 1000000 && runs > 2)); then echo 2; else echo "$runs"; fi
}

demo_db() {  # size -> the odbc.ini of a demo database with that many articles, made when missing or stale
  local dir=$build/demo-$1
  if [[ ! -f $dir/stock.db || $dir/stock.db -ot $build/demo/make_demo_db ]]; then
    demo/make_demo_env.sh "$dir" "$1" "$build/demo/make_demo_db" >&2
  fi
  echo "$dir/odbc.ini"
}

# Whole-process runs: wall seconds and peak resident kilobytes, one line per run: "label wall_s max_kb".
timed() {  # label, command...
  local label=$1
  shift
  local out=$results/.time
  /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>"$results/.stderr" || {
    echo "failed: $*" >&2
    cat "$results/.stderr" >&2
    return 1
  }
  echo "$label $(cat "$out")"
}

# LibreOffice turning a CSV file into a PDF; append the CSV file and "--outdir DIR".
office=(soffice --headless "-env:UserInstallation=file://$build/office-profile"
        "--infilter=Text - txt - csv (StarCalc):59,34,76,1" --convert-to pdf)

# Report to PDF. In one process (bench_report): the runner, the driver's limit (the runner's own statement
# fetched into row arrays, nothing done with the rows) and the QPdfWriter peer, for the default request and
# the one with a text bound, their repetitions interleaved at random. Whole processes (bench_report_proc),
# from the process's start to the file closed, with their peak memory: the same, one after the other within
# each repetition, and the real program (bench_program) driven through its window to the PDF and to the
# preview's last page. The bound request is run for the control sheet.
report_figures() {  # tag, size, data source, the program's user
  local tag=$1 size=$2 dsn=$3 program_user=$4 n
  n=$(runs_at "$size")
  echo "== report to PDF, $tag, $size articles ($n runs)" >&2
  load_mark "report $tag $size start"
  local requests='kind:(0/bound:[01]|1/bound:0)'
  local filter="(RunnerPdf|FloorPdf|FetchOnly)/$requests"
  # At a million articles the QPdfWriter peer takes a minute a run: the runner and the driver's limit only.
  if ((size >= 1000000)); then filter="(RunnerPdf|FetchOnly)/$requests"; fi
  if ((size >= 100000)); then filter="$filter|PreviewFirstPage/$requests"; fi
  BENCH_DSN=$dsn "$bin/bench_report" --benchmark_filter="$filter" --benchmark_repetitions="$n" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results/report-$tag-$size.json" --benchmark_out_format=json >/dev/null 2>&1
  local work=$build/work-$tag-$size
  mkdir -p "$work"
  local modes=(runner-pdf fetch-only) request kind bound mode r
  # The peer takes close to a minute a run at a million articles: below that only.
  if ((size < 1000000)); then modes+=(floor-pdf); fi
  if ((size >= 100000)); then modes+=(preview); fi
  local args="@Server=localhost; @DbName=$dsn; @Usuario=$program_user; @Password=; @Menu=Stock;"
  for ((r = 0; r < n; r++)); do
    for request in control control--bound valued; do
      kind=${request%%--*}
      bound=()
      [[ $request == *--bound ]] && bound=(--bound)
      for mode in "${modes[@]}"; do
        BENCH_DSN=$dsn timed "$mode-$request" "$bin/bench_report_proc" "$mode" "$kind" "$work/$mode-$kind.pdf" \
          "${bound[@]}"
      done
      # The real program, driven through its window on the virtual display: the default request.
      if [[ $request != *--bound ]]; then
        for mode in pdf preview; do
          rm -rf "$program_home" && mkdir -p "$program_home"
          HOME=$program_home DISPLAY=$program_display QT_QPA_PLATFORM=xcb \
            timed "program-$mode-$kind" "$bin/bench_program" "$mode" "$kind" "$args"
        done
      fi
    done
  done >>"$results/proc-$tag-$size.txt"
  # Few cores: the runner and the driver's limit pinned to two processors, at the largest size, with the PDF's
  # size beside its time.
  if ((size == largest)); then
    for ((r = 0; r < n; r++)); do
      for kind in control valued; do
        BENCH_DSN=$dsn timed "two-cores-fetch-only-$kind" taskset -c 0,1 "$bin/bench_report_proc" fetch-only "$kind"
        BENCH_DSN=$dsn timed "two-cores-runner-pdf-$kind" taskset -c 0,1 "$bin/bench_report_proc" runner-pdf "$kind" \
          "$work/two-cores-$kind.pdf"
        echo "pdf-bytes-$kind $(stat -c %s "$work/two-cores-$kind.pdf") 0"
      done
    done >>"$results/proc-$tag-$size.txt"
  fi
  # LibreOffice takes minutes for a million rows: the reference is run below that.
  if ((with_office)) && [[ $tag == sqlite ]] && ((size < 1000000)); then
    for kind in control valued; do
      BENCH_DSN=$dsn "$bin/bench_report_proc" csv "$kind" "$work/$kind.csv" >/dev/null
      "${office[@]}" --outdir "$work" "$work/$kind.csv" >/dev/null 2>&1  # a first run makes the profile
      for ((r = 0; r < n; r++)); do
        timed "office-$kind" "${office[@]}" --outdir "$work" "$work/$kind.csv"
      done >>"$results/proc-$tag-$size.txt"
    done
  fi
  # The preview's export to XLSX, after its last page is in: the memory the export adds to the preview's, which
  # a streamed workbook keeps the same at every size.
  for kind in control valued; do
    for ((r = 0; r < n; r++)); do
      BENCH_DSN=$dsn "$bin/bench_report_proc" export-xlsx "$kind" "$work/$kind.xlsx" |
        sed -n "s/^\([0-9]*\) pages rss_before_kb=\([0-9]*\) peak_kb=\([0-9]*\) export_s=\([0-9.]*\)$/$kind \1 \2 \3 \4/p"
    done
  done >>"$results/export-$tag-$size.txt"
  load_mark "report $tag $size end"
}

# The named peers: the runner against three plain single-threaded programs that read its exact statement through
# the same driver and draw the same page (bench/Floor.h; bench/pdf_peer.py with pycairo and with reportlab, the
# Debian system's Python, which has them), whole processes with their peak memory, one after the other within
# each repetition. The peers in Python read the runner's plan from a file made before the runs (untimed); the
# runner and the QPdfWriter peer make theirs in the run. In the first repetition each peer's PDF is checked to
# hold the runner's text (bench/peer_text.py). The peers take minutes a run at a million articles: below that
# only.
peer_figures() {  # tag, size, data source
  local tag=$1 size=$2 dsn=$3 n request kind bound mode r
  ((size < 1000000)) || return 0
  n=$(runs_at "$size")
  echo "== named peers, $tag, $size articles ($n runs)" >&2
  load_mark "peers $tag $size start"
  local work=$build/peers-$tag-$size
  mkdir -p "$work"
  : >"$results/peer-text-$tag-$size.txt"
  for request in control control--bound valued; do
    kind=${request%%--*}
    bound=()
    [[ $request == *--bound ]] && bound=(--bound)
    BENCH_DSN=$dsn "$bin/bench_report_proc" plan "$kind" "$work/$request.json" "${bound[@]}"
  done
  for ((r = 0; r < n; r++)); do
    for request in control control--bound valued; do
      kind=${request%%--*}
      bound=()
      [[ $request == *--bound ]] && bound=(--bound)
      BENCH_DSN=$dsn timed "runner-pdf-$request" "$bin/bench_report_proc" runner-pdf "$kind" \
        "$work/runner-$request.pdf" "${bound[@]}"
      BENCH_DSN=$dsn timed "floor-pdf-$request" "$bin/bench_report_proc" floor-pdf "$kind" \
        "$work/qpdfwriter-$request.pdf" "${bound[@]}"
      for mode in cairo reportlab; do
        BENCH_DSN=$dsn timed "$mode-pdf-$request" /usr/bin/python3 bench/pdf_peer.py "$mode" \
          "$work/$request.json" "$work/$mode-$request.pdf"
      done
      if ((r == 0)); then
        for mode in qpdfwriter cairo reportlab; do
          /usr/bin/python3 bench/peer_text.py "$work/runner-$request.pdf" "$work/$mode-$request.pdf" \
            >"$work/text-$mode-$request.txt" || true
          echo "$request $mode $(head -n 1 "$work/text-$mode-$request.txt")" >>"$results/peer-text-$tag-$size.txt"
        done
      fi
    done
  done >>"$results/peers-$tag-$size.txt"
  load_mark "peers $tag $size end"
}

# The machine is shared: its load average at each section's start and end goes into the table.
load_mark() {
  echo "$1 $(cut -d' ' -f1-3 /proc/loadavg) $(nproc)" >>"$results/load.txt"
}

# Work that can be stopped (bench_jobs): a cancel during a long execute() until the call returns; page 1 of the
# preview and its total, counted beside the rows or learnt from the last page; the PDF path's count pass; the
# end of the program with a preview and a lookup count at work, from outside, at the largest size; and the
# preview's peak memory as a whole process until its last page is in.
jobs_figures() {  # tag, size, data source
  local tag=$1 size=$2 dsn=$3 n out=$results/jobs-$1-$2.txt r
  n=$(runs_at "$size")
  echo "== background jobs, $tag, $size articles ($n runs)" >&2
  load_mark "jobs $tag $size start"
  BENCH_DSN=$dsn "$bin/bench_jobs" cancel "$n" >>"$out" 2>/dev/null
  BENCH_DSN=$dsn "$bin/bench_jobs" page1 "$n" >>"$out" 2>/dev/null
  BENCH_DSN=$dsn "$bin/bench_jobs" count "$n" >>"$out" 2>/dev/null
  if ((size == largest)); then BENCH_DSN=$dsn "$bin/bench_jobs" end "$n" >>"$out" 2>/dev/null; fi
  for ((r = 0; r < n; r++)); do
    BENCH_DSN=$dsn timed preview-memory "$bin/bench_report_proc" preview control "$build/work-jobs.pdf"
  done | awk '{print "preview-peak-kb", $3}' >>"$out"
  load_mark "jobs $tag $size end"
}

lookup_figures() {  # tag, size, data source
  local n
  # Figures of a few milliseconds on a shared machine: never fewer than 9 repetitions, whatever the size.
  n=$(runs_at "$2")
  ((n >= 9)) || n=9
  echo "== lookup dialog, $1, $2 rows ($n runs)" >&2
  # The dialog's figures and their references alternate, each repetition in its own random order.
  BENCH_DSN=$3 "$bin/bench_lookup" --benchmark_repetitions="$n" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results/lookup-$1-$2.json" --benchmark_out_format=json >/dev/null 2>&1
}

# Start-up: the program on the smallest demo database against a bare window with as many widgets of the same
# classes, both under one virtual X server, both ending once their window has painted.
if ((with_startup)); then
  first_ini=$(demo_db "${size_list[0]}")
  echo "== start-up" >&2
  load_mark "startup start"
  ODBCINI=$first_ini xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  export QT_QPA_PLATFORM=xcb
  args="@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=; @Menu=Stock;"
  shown=$("$0/bench/bench_startup" "$args" 2>&1)
  widgets=$(sed -n "s/^shown: \([0-9]*\) widgets/\1/p" <<<"$shown")
  kinds=$(sed -n "s/^kinds: //p" <<<"$shown")
  [[ -n $widgets && -n $kinds ]] || { echo "the program did not show its window" >&2; exit 1; }
  echo "$widgets" >"$1/widgets.txt"
  python3 "$3/bench/alternate.py" --runs "$(( $2 * 4 ))" --warmup 3 --out "$1/startup.json" \
    program "$0/bench/bench_startup \"$args\"" bare "$0/bench/bench_bare_window $kinds"
  ' "$build" "$results" "$runs" "$root"
  load_mark "startup end"
fi

for size in "${size_list[@]}"; do
  export ODBCINI
  ODBCINI=$(demo_db "$size")
  if ((with_report)); then report_figures sqlite "$size" STOCK demo; fi
  if ((with_peers)); then peer_figures sqlite "$size" STOCK; fi
  if ((with_jobs)); then jobs_figures sqlite "$size" STOCK; fi
done
if ((with_lookup)); then
  ODBCINI=$(demo_db "$largest")
  lookup_figures sqlite "$largest" STOCK
fi

if ((with_pg)); then
  pg_dir=$build/pg
  export ODBCINI=$pg_dir/odbc.ini
  for size in "${size_list[@]}"; do
    tests/fixtures/postgres_test_server.sh stop "$pg_dir" >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
    mkdir -p "$pg_dir"
    : >"$ODBCINI"
    DEMO_ARTICLES=$size MAKE_DEMO_DB=$build/demo/make_demo_db tests/fixtures/postgres_test_server.sh start "$pg_dir" >&2
    if [[ -f $pg_dir/STOCK_PG.unavailable ]]; then
      echo "PostgreSQL: $(cat "$pg_dir/STOCK_PG.unavailable")" >"$results/pg-unavailable.txt"
      break
    fi
    pg_stop="tests/fixtures/postgres_test_server.sh stop $pg_dir"
    if ((with_report)); then report_figures pg "$size" STOCK_PG ""; fi
    if ((with_peers)); then peer_figures pg "$size" STOCK_PG; fi
    if ((with_jobs)); then jobs_figures pg "$size" STOCK_PG; fi
    if ((with_lookup)) && ((size == largest)); then lookup_figures pg "$size" STOCK_PG; fi
  done
  tests/fixtures/postgres_test_server.sh stop "$pg_dir" >/dev/null 2>&1 || true
fi

command="scripts/bench.sh --sizes $sizes --runs $runs$(for p in "${only[@]}"; do printf ' --only %s' "$p"; done)$( ((with_pg)) || echo ' --no-pg')$( ((with_office)) || echo ' --no-office')"
python3 bench/make_table.py "$results" "$command" | tee "$results/RESULTS.md"
if ((with_jobs)); then python3 bench/jobs_table.py "$results" | tee "$results/jobs.md"; fi
# --record keeps what bench/RESULTS.md says below its findings marker: the reading of the figures, which is
# written by hand.
if ((record)); then
  {
    cat "$results/RESULTS.md"
    if [[ -f bench/RESULTS.md ]]; then sed -n '/^<!-- findings -->$/,$p' bench/RESULTS.md; fi
  } >bench/RESULTS.md.new
  mv bench/RESULTS.md.new bench/RESULTS.md
fi
