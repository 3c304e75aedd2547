#!/usr/bin/env bash
# The program on native Wayland: a headless weston of the script's own (its
# own XDG_RUNTIME_DIR), Qt's wayland platform, a private session bus, a
# private JACK server and kr-sim. For each model the window must be fixed at
# its logical size (the xdg_toplevel's minimum and maximum sizes in weston's
# protocol log, and its content in weston's scene graph), and the mixer's
# pixels in weston's screenshot must be those of the same run on Xvfb, with
# kr-sim's peak data paused in both so that they show one state. A value set
# over the bus must reach kr-sim, and a second start handing over an
# activation token weston did not hand out must end, open no window, and be
# logged as refused, never as raised.
#
#   bash tests/e2e/wayland.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixwl-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin wayland "${1:-build}" app-*.log sim-*.log weston.log
SHOTS="$BUILD/e2e-wayland"
for tool in weston weston-debug weston-screenshooter weston-info Xvfb jackd jack_lsp flock dbus-daemon dbus-send \
  xdotool import convert identify compare; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] && [ -x "$SIM" ] || fail "build first"
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit 2>/dev/null)" ] ||
  fail "Qt's wayland platform is not installed (qt6-wayland)"

export JACK_NO_START_SERVER=1
unset DISPLAY WAYLAND_DISPLAY MIXCONTROL_MIDI_BACKEND XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID QT_SCALE_FACTOR

# ---- weston, headless, on a runtime folder of its own; --debug for the
# screenshooter and the debug streams (scene graph, protocol)
RUNTIME="$WORK/runtime"
mkdir -m 700 "$RUNTIME"
# Only what runs on weston gets these.
on_weston() { XDG_RUNTIME_DIR=$RUNTIME WAYLAND_DISPLAY=$SOCKET QT_QPA_PLATFORM=wayland "$@"; }
# start_weston SCALE: an output of 1280 × 800 logical pixels at that scale,
# and every request and event in proto.log, for the windows' size hints.
start_weston() {
  SOCKET=mixwl-$$-$1
  XDG_RUNTIME_DIR=$RUNTIME start_bg weston --backend=headless-backend.so --use-pixman --idle-time=0 --debug \
    --width=1280 --height=800 --scale="$1" --socket="$SOCKET" </dev/null >"$WORK/weston.log" 2>&1
  WESTON_PID=$LAST_PID
  wait_for 10 test -S "$RUNTIME/$SOCKET" || fail "weston did not start at scale $1"
  on_weston weston-info >"$WORK/weston-info.log" 2>&1 || fail "weston does not answer"
  : >"$WORK/proto.log"
  on_weston start_bg weston-debug -o "$WORK/proto.log" proto </dev/null >"$WORK/weston-debug.log" 2>&1
  PROTO_PID=$LAST_PID
}
stop_weston() {
  stop_pid "$PROTO_PID"
  stop_pid "$WESTON_PID"
}
start_weston 1
log "weston $(weston --version | sed 's/weston //') on $SOCKET"

start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"

# ---- kr-sim and the program, one model at a time

# start_sim MODEL RUN: kr-sim for MODEL, its peak data paused before the
# link comes up, so that both runs show no peaks at all.
start_sim() {
  rm -f "$WORK/panel"
  mkfifo "$WORK/panel"
  exec 7<>"$WORK/panel"
  echo pause >&7
  start_bg "$SIM" --backend jack --model "$1" <"$WORK/panel" >"$WORK/sim-$2-$1.out" 2>"$WORK/sim-$2-$1.log"
  SIM_PID=$LAST_PID
}
stop_sim() {
  stop_pid "$SIM_PID"
  exec 7>&- 2>/dev/null
}

status_ready() { [ "$("$APP" status 2>/dev/null | head -n1)" = ready ]; }

# The bands the window keeps above and below the design and the fade of the
# link's arrival: once ready, the picture is still after a moment.
settle() { sleep 0.5; }

# The view of the program's top-level window in weston's scene graph; its
# opaque region is the window's content, the title bar apart.
scene_content() {
  on_weston weston-debug scene-graph 2>/dev/null |
    awk '/role xdg_toplevel/ && /Mix Control/ {found=1; next} found && /opaque:/ {print; exit}' |
    sed -E 's/.*\(([0-9-]+), ([0-9-]+)\) -> \(([0-9-]+), ([0-9-]+)\).*/\1 \2 \3 \4/'
}
in_scene() { [ -n "$(scene_content)" ]; }
toplevels() { on_weston weston-debug scene-graph 2>/dev/null | grep -c 'role xdg_toplevel.*Mix Control'; }

# weston_shot FILE: the whole output, through the screenshooter.
weston_shot() {
  local dir="$WORK/shooter"
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && on_weston weston-screenshooter >>"$WORK/shooter.log" 2>&1) || return 1
  local shot
  shot=$(ls "$dir"/*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] && mv "$shot" "$1"
}

# size_hints FROM: the minimum and maximum sizes the program's top-level
# window asked for since line FROM of proto.log: "max WxH min WxH ".
size_hints() {
  tail -n +"$(($1 + 1))" "$WORK/proto.log" | grep -Eo 'xdg_toplevel@[0-9]+\.set_(min|max)_size\([0-9]+, [0-9]+\)' |
    sed -E 's/.*set_(min|max)_size\(([0-9]+), ([0-9]+)\)/\1 \2x\3/' | sort -u | tr '\n' ' '
}
has_size_hints() { [ -n "$(size_hints "$1")" ]; }

# The window's content is W × H: the design at scale 2 with bands of 14
# above and below. Design point (x, y) → pixel (2x, 14 + 2y).
# probe PICTURE X Y R G B WHAT: the pixel there within 6 of r,g,b; a
# picture of device pixels at a ratio of PROBE_RATIO (default 1).
probe() {
  local picture=$1 x=$2 y=$3 r=$4 g=$5 b=$6 what=$7 k=${PROBE_RATIO:-1} got gr gg gb d
  got=$(convert "$WORK/$picture.png" -format "%[pixel:p{$(awk "BEGIN{printf \"%d,%d\", $k*2*$x, $k*(14+2*$y)}")}]" info: 2>/dev/null)
  read -r gr gg gb <<<"$(echo "$got" | sed -E 's/^s?rgba?\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/')"
  [ -n "${gb:-}" ] || fail "$picture: cannot read the pixel at ($x, $y): '$got'"
  for d in $((gr - r)) $((gg - g)) $((gb - b)); do
    [ "${d#-}" -le 6 ] || fail "$picture: $what at ($x, $y) is $got, expected rgb($r,$g,$b)"
  done
}

declare -A WIDTH=([kr7]=832 [kr9]=832) HEIGHT=([kr7]=382 [kr9]=590) NAME=([kr7]=KR-7 [kr9]=KR-9)

for model in kr7 kr9; do
  w=${WIDTH[$model]} h=${HEIGHT[$model]}
  start_sim "$model" wayland
  before=$(wc -l <"$WORK/proto.log")
  on_weston start_bg "$APP" --backend jack --model "$model" </dev/null >"$WORK/app-wayland-$model.log" 2>&1
  APP_PID=$LAST_PID
  wait_every 0.2 20 status_ready || fail "$model on Wayland: the link never became ready"
  grep -q "platform plugin" "$WORK/app-wayland-$model.log" && fail "$model: Qt did not take the wayland platform"

  # Fixed: the minimum and maximum sizes are the model's logical size.
  wait_for 5 has_size_hints "$before" || fail "$model: no size hints in weston's protocol log"
  [ "$(size_hints "$before")" = "max ${w}x${h} min ${w}x${h} " ] ||
    fail "$model: size hints are '$(size_hints "$before")', expected ${w}x${h} both"
  pass "${NAME[$model]}: fixed at ${w} × ${h} (xdg_toplevel's minimum and maximum size)"
  wait_for 5 in_scene || fail "$model: the window is not in weston's scene graph"
  read -r x0 y0 x1 y1 <<<"$(scene_content)"
  [ $((x1 - x0))x$((y1 - y0)) = "${w}x${h}" ] || fail "$model: content $((x1 - x0))x$((y1 - y0)) in the scene graph"
  pass "${NAME[$model]}: the window's content is ${w} × ${h} in weston's scene graph"

  settle
  weston_shot "$WORK/weston-$model.png" || fail "$model: no screenshot from weston"
  convert "$WORK/weston-$model.png" -crop "${w}x${h}+${x0}+${y0}" +repage "$WORK/wayland-$model.png" ||
    fail "$model: cannot cut the mixer out of weston's screenshot"
  # Both models at scale 2: every strip at its design place, the bands of
  # 14 above and below the design black.
  probe "wayland-$model" 8 46 60 70 86 "first strip's channel block"
  probe "wayland-$model" 203 52 137 137 137 "first strip's dial block"
  probe "wayland-$model" 100 -5 0 0 0 "band above the mixer"
  if [ "$model" = kr9 ]; then
    probe "wayland-$model" 8 199 60 70 86 "fourth strip's channel block"
    probe "wayland-$model" 203 205 137 137 137 "fourth strip's dial block"
    probe "wayland-$model" 100 285 0 0 0 "band below the mixer"
  else
    probe "wayland-$model" 100 181 0 0 0 "band below the mixer"
  fi
  pass "${NAME[$model]}: the mixer fills its window at scale 2 (colour probes)"

  if [ "$model" = kr7 ]; then
    # ---- a value over the bus reaches the interface
    dbus-send --session --print-reply --dest=org.mixcontrol.MixControl.KR7 /org/mixcontrol/MixControl \
      org.mixcontrol.MixControl1.Set string:directMonitorLevel int32:0 int32:40 >"$WORK/dbus-send.log" 2>&1 ||
      fail "Set over the bus failed: $(cat "$WORK/dbus-send.log")"
    sent() { grep -qxF "[240, 82, 0, 0, 49, 1, 0, 40, 247]" "$WORK/sim-wayland-kr7.out"; }
    wait_for 5 sent || fail "Set directMonitorLevel 0 40 over the bus did not reach kr-sim"
    pass "Set over the bus reached kr-sim as its exact bytes"

    # ---- a second start hands its activation token over and ends
    XDG_ACTIVATION_TOKEN=e2e-token-$$ on_weston "$APP" --backend jack >"$WORK/second.log" 2>&1 ||
      fail "the second start ended with $?: $(cat "$WORK/second.log")"
    [ "$(toplevels)" = 1 ] || fail "the second start opened a window of its own"
    # The token is one weston never handed out: a compositor with xdg-activation
    # refuses it as one without refuses every activation, and the log must
    # say so, not that the window was raised. (A token the compositor
    # handed out, and the window activated with it, are the unit tests'
    # to check, on virtual time: no stock client here asks weston for one.)
    if grep -q "interface: 'xdg_activation_v1'" "$WORK/weston-info.log"; then
      why="the compositor offers xdg-activation and refuses a token it did not hand out"
    else
      why="weston $(weston --version | sed 's/weston //') offers no xdg-activation"
    fi
    refused() { grep -q "to raise the window, but it was not activated within 2 s: the compositor did not accept the activation token, or it does not support activation." "$WORK/app-wayland-kr7.log"; }
    wait_for 5 refused || fail "$why, and the refusal was not logged"
    grep -q "Raised at the request of" "$WORK/app-wayland-kr7.log" && fail "the log claims a raise the compositor did not grant"
    pass "a second start's raise with its token is logged as refused: $why"
  fi
  stop_pid "$APP_PID"
  stop_sim
done

# ---- other scale factors: the outputs' own (weston's integer scales,
# Qt's device pixel ratio) and Qt's (QT_SCALE_FACTOR, fractional). The
# window keeps its logical size; the sizes the compositor sees are in its
# own logical pixels, so Qt's factor multiplies them and an output's scale
# does not.
stop_weston
ratio_run() { # ratio_run SCALE QT_FACTOR
  local scale=$1 factor=$2 model w h before expected x0 y0 x1 y1 slack=0
  [ "$factor" = 1 ] || slack=1
  for model in kr7 kr9; do
    w=$(awk "BEGIN{printf \"%d\", ${WIDTH[$model]} * $factor + 0.5}")
    h=$(awk "BEGIN{printf \"%d\", ${HEIGHT[$model]} * $factor + 0.5}")
    before=$(wc -l <"$WORK/proto.log")
    QT_SCALE_FACTOR=$factor on_weston start_bg "$APP" --backend jack --model "$model" </dev/null \
      >"$WORK/app-scale-$scale-$factor-$model.log" 2>&1
    APP_PID=$LAST_PID
    wait_for 10 has_size_hints "$before" || fail "$model at ratio $scale × $factor: no size hints"
    expected="max ${w}x${h} min ${w}x${h} "
    [ "$(size_hints "$before")" = "$expected" ] ||
      fail "$model at ratio $scale × $factor: size hints '$(size_hints "$before")', expected '$expected'"
    wait_for 5 in_scene || fail "$model at ratio $scale × $factor: no window in the scene graph"
    read -r x0 y0 x1 y1 <<<"$(scene_content)"
    # Qt's opaque region at a fractional factor of its own is rounded
    # inwards: a pixel less is the same window.
    local dw=$((w - (x1 - x0))) dh=$((h - (y1 - y0)))
    [ "$dw" -ge 0 ] && [ "$dw" -le "$slack" ] && [ "$dh" -ge 0 ] && [ "$dh" -le "$slack" ] ||
      fail "$model at ratio $scale × $factor: content $((x1 - x0))x$((y1 - y0)) in the scene graph, expected ${w}x${h}"
    pass "${NAME[$model]} at device pixel ratio $(awk "BEGIN{print $scale * $factor}"): ${WIDTH[$model]} × ${HEIGHT[$model]} logical pixels"
    if [ "$scale" = 3 ] && [ "$model" = kr7 ]; then
      # Drawn at the screen's full resolution: the content is 3 × 832 by
      # 3 × 382 device pixels of the mixer, the disconnected one dimmed.
      sleep 0.5
      weston_shot "$WORK/weston-scale-3.png" || fail "no screenshot from weston at scale 3"
      convert "$WORK/weston-scale-3.png" -crop "$((3 * w))x$((3 * h))+$((3 * x0))+$((3 * y0))" +repage \
        "$WORK/wayland-scale-3.png" || fail "cannot cut the mixer out of the screenshot at scale 3"
      PROBE_RATIO=3 probe wayland-scale-3 8 46 30 35 43 "dimmed channel block"
      PROBE_RATIO=3 probe wayland-scale-3 203 52 68 68 68 "dimmed dial block"
      PROBE_RATIO=3 probe wayland-scale-3 100 -5 0 0 0 "band above the mixer"
      PROBE_RATIO=3 probe wayland-scale-3 100 181 0 0 0 "band below the mixer"
      pass "KR-7 at device pixel ratio 3: the mixer is drawn in 2496 × 1146 device pixels (colour probes)"
    fi
    stop_pid "$APP_PID"
  done
}
for scale in 2 3; do
  start_weston "$scale"
  ratio_run "$scale" 1
  stop_weston
done
start_weston 1
ratio_run 1 1.25
ratio_run 1 1.5
stop_weston

# ---- the same runs on Xvfb
start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
for model in kr7 kr9; do
  w=${WIDTH[$model]} h=${HEIGHT[$model]}
  start_sim "$model" x11
  QT_QPA_PLATFORM=xcb start_bg "$APP" --backend jack --model "$model" </dev/null >"$WORK/app-x11-$model.log" 2>&1
  APP_PID=$LAST_PID
  wait_for 15 find_window "${NAME[$model]} Mix Control" || fail "$model on X11: no window"
  wait_every 0.2 20 status_ready || fail "$model on X11: the link never became ready"
  settle
  screenshot "$WORK/x11-$model.png" "$WID" 2>>"$WORK/import.log" || fail "$model: no screenshot on X11"
  [ "$(identify -format '%wx%h' "$WORK/x11-$model.png")" = "${w}x${h}" ] ||
    fail "$model: the X11 window is $(identify -format '%wx%h' "$WORK/x11-$model.png")"
  differing=$(compare -metric AE "$WORK/wayland-$model.png" "$WORK/x11-$model.png" "$WORK/diff-$model.png" 2>&1 | sed 's/ .*//')
  [ "$differing" = 0 ] || fail "$model: $differing pixels of the mixer differ between Wayland and X11 (diff-$model.png)"
  pass "${NAME[$model]}: the mixer's pixels on Wayland are those on X11 (0 of $((w * h)) differ)"
  stop_pid "$APP_PID"
  stop_sim
done

echo "PASS: wayland"
