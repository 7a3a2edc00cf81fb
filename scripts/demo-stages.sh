# shellcheck shell=bash
# Sourced by scripts/demo.sh: the demo shows one line per stage, saying what happens and how far it
# has got, while everything the stage's commands print goes to one log file. A stage that fails
# shows the end of that log and where the rest of it is, and the demo stops with an error.
#
#   DEMO_LOG         the log file (appended to)
#   DEMO_STAGE_FILE  where the stage under way is kept: a stage begun in one process can end in
#                    another (after an exec, or in a child whose parent learns how far it got)
#   DEMO_STAGES      how many stages the demo has
#   DEMO_TTY         1 when the lines go to a terminal (decided once, before any output is piped
#                    on): a stage's line is then redrawn as it goes; elsewhere (a pipe, a file) it
#                    grows by a word now and then, so that it stays one line.
#   DEMO_STAND_INS   (optional) the stand-ins the demo started and that must keep running, one a
#                    line (kept in a file, as the stage is, for they start in different processes):
#                    when a stage ends and when the demo ends, one that stopped stops the demo
#                    with an error and one line naming it and its log.

demo_seconds_since() {
  local seconds=$(($(date +%s) - $1))
  if [ "$seconds" -lt 60 ]; then
    printf '%d s' "$seconds"
  else
    printf '%d min %d s' $((seconds / 60)) $((seconds % 60))
  fi
}

# Reads the stage under way: DEMO_STAGE_NUMBER, _STARTED, _WHAT and _STATE (open, ended or failed).
demo_stage_load() {
  IFS=$'\t' read -r DEMO_STAGE_NUMBER DEMO_STAGE_STARTED DEMO_STAGE_STATE DEMO_STAGE_WHAT \
    <"$DEMO_STAGE_FILE"
}

demo_stage_save() {
  printf '%s\t%s\t%s\t%s\n' "$DEMO_STAGE_NUMBER" "$DEMO_STAGE_STARTED" "$1" "$DEMO_STAGE_WHAT" \
    >"$DEMO_STAGE_FILE"
}

demo_stage_head() {
  printf '[%s/%s] %s' "$DEMO_STAGE_NUMBER" "$DEMO_STAGES" "$DEMO_STAGE_WHAT"
}

# Begins stage NUMBER, which does WHAT: its line, without an end yet.
demo_stage() {
  DEMO_STAGE_NUMBER="$1" DEMO_STAGE_WHAT="$2" DEMO_STAGE_STARTED="$(date +%s)"
  demo_stage_save open
  printf '\n===== %s\n' "$(demo_stage_head)" >>"$DEMO_LOG"
  printf '%s… ' "$(demo_stage_head)"
}

# Begins the last stage, which runs until the demo ends: its line, ended at once.
demo_last_stage() {
  DEMO_STAGE_NUMBER="$1" DEMO_STAGE_WHAT="$2" DEMO_STAGE_STARTED="$(date +%s)"
  demo_stage_save ended
  printf '\n===== %s\n' "$(demo_stage_head)" >>"$DEMO_LOG"
  printf '%s\n' "$(demo_stage_head)"
}

# True when the last stage begun has not ended (its process stopped on the way).
demo_stage_left_open() {
  [ -f "$DEMO_STAGE_FILE" ] && demo_stage_load && [ "$DEMO_STAGE_STATE" = open ]
}

# How far the stage has got, as a few words.
demo_progress() {
  demo_stage_load
  if [ "$DEMO_TTY" = 1 ]; then
    printf '\r\033[K%s: %s… ' "$(demo_stage_head)" "$1"
  else
    printf '%s ' "$1"
  fi
}

# Ends the stage's line; NOTE (optional) says what it came to. A stand-in that stopped fails it.
demo_stage_done() {
  local took
  demo_check_stand_ins
  demo_stage_load
  demo_stage_save ended
  took="$(demo_seconds_since "$DEMO_STAGE_STARTED")"
  if [ "$DEMO_TTY" = 1 ]; then
    printf '\r\033[K%s: done (%s)\n' "$(demo_stage_head)" "${1:+$1, }$took"
  else
    printf 'done (%s)\n' "${1:+$1, }$took"
  fi
}

# Ends the line of the stage under way as failed.
demo_stage_end_failed() {
  demo_stage_load
  demo_stage_save failed
  if [ "$DEMO_TTY" = 1 ]; then
    printf '\r\033[K%s: failed\n' "$(demo_stage_head)"
  else
    printf 'failed\n'
  fi
}

# The stage failed: what failed, the end of the log and its path; the demo stops.
demo_stage_failed() {
  demo_stage_end_failed
  {
    printf 'demo: %s failed; the last lines of its output:\n' "$(demo_stage_head)"
    demo_stage_output_tail | sed 's/^/  /'
    printf 'demo: all of it is in %s\n' "$DEMO_LOG"
  } >&2
  exit 1
}

# Notes that the stand-in NAME runs as process PID and writes what it prints to LOG.
demo_stand_in() {
  printf '%s\t%s\t%s\n' "$2" "$1" "$3" >>"$DEMO_STAND_INS"
}

# True while process PID runs: one that ended and was not yet waited for (a zombie) does not.
demo_process_runs() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# True when a stand-in no longer runs; DEMO_STOPPED_NAME and DEMO_STOPPED_LOG then name the first.
demo_stand_in_stopped() {
  local pid
  [ -n "${DEMO_STAND_INS:-}" ] && [ -f "$DEMO_STAND_INS" ] || return 1
  while IFS=$'\t' read -r pid DEMO_STOPPED_NAME DEMO_STOPPED_LOG; do
    demo_process_runs "$pid" || return 0
  done <"$DEMO_STAND_INS"
  return 1
}

# The stand-in named by demo_stand_in_stopped stopped: the line of a stage under way ends as
# failed, one line names the stand-in and its log, and the demo stops.
demo_stand_in_failed() {
  if demo_stage_left_open; then demo_stage_end_failed; fi
  printf 'demo: %s stopped; what it printed is in %s\n' "$DEMO_STOPPED_NAME" \
    "$DEMO_STOPPED_LOG" >&2
  exit 1
}

# Stops the demo when a stand-in it started no longer runs.
demo_check_stand_ins() {
  if demo_stand_in_stopped; then demo_stand_in_failed; fi
}

# The last lines the stage under way put in the log: those after the last stage's heading.
demo_stage_output_tail() {
  awk -v keep="${DEMO_LOG_TAIL:-20}" '
    /^===== \[[0-9]+\/[0-9]+\] / { count = 0; next }
    { lines[count++ % keep] = $0 }
    END {
      if (count == 0) print "(nothing)"
      for (i = (count > keep ? count - keep : 0); i < count; i++) print lines[i % keep]
    }' "$DEMO_LOG"
}

# Runs COMMAND [ARG...] with its output in the log; stops the demo when it fails.
demo_run() {
  "$@" >>"$DEMO_LOG" 2>&1 || demo_stage_failed
}

# Runs a Ninja build, COMMAND [ARG...] (such as cmake --build), with its output in the log, and
# shows how many of its steps are done. Ninja numbers its steps "[done/total]" when its output is
# no terminal. Sets DEMO_BUILD_STEPS to the number of steps it took.
demo_run_build() {
  local status=0
  DEMO_BUILD_STEPS=0
  "$@" 2>&1 | demo_follow_steps || status=$?
  [ "$status" = 0 ] || demo_stage_failed
}
# The reader runs in this shell, so that DEMO_BUILD_STEPS outlives the pipe.
shopt -s lastpipe

demo_follow_steps() {
  local line finished total next_quarter=0
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$DEMO_LOG"
    [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
    finished="${BASH_REMATCH[1]}" total="${BASH_REMATCH[2]}"
    # shellcheck disable=SC2034 # read by the caller
    DEMO_BUILD_STEPS="$finished"
    if [ "$DEMO_TTY" = 1 ]; then
      demo_progress "$finished of $total steps"
      continue
    fi
    # Elsewhere the number of steps once, then a word for each quarter of the way. Ninja's count
    # can still change while it checks what is out of date ("[0/N]").
    [ "$finished" -gt 0 ] || continue
    if [ "$next_quarter" = 0 ]; then
      demo_progress "$total steps:"
      next_quarter=1
    fi
    while [ "$next_quarter" -lt 4 ] && [ $((finished * 4)) -ge $((next_quarter * total)) ]; do
      demo_progress "$((next_quarter * 25))%"
      next_quarter=$((next_quarter + 1))
    done
  done
}
