#!/usr/bin/env bash
# The tray icon in a real tray that this project did not write: the Xfce
# panel with its Status Tray on a private X server and a private session bus
# (the panel is the StatusNotifierItem host there, as KDE and GNOME's
# extension are), the background mode on in a configuration folder of the
# script's own, kr-sim on a private JACK server. The icon must appear, its
# tooltip must follow the link, a click on it must show and hide the window,
# and its menu's Show/Hide and Quit, chosen as a user does (xdotool), must
# show the window and end the program with status 0.
#
#   bash tests/e2e/tray.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixtray-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin tray "${1:-build}" app.log panel.log sim.log
SHOTS="$BUILD/e2e-tray"

for tool in Xvfb xdotool xfce4-panel gdbus import jackd jack_lsp flock dbus-daemon; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] && [ -x "$SIM" ] || fail "build first"

# Before the bus: the panel's settings daemon (xfconfd) is started by the
# bus and reads the panel's layout from here.
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export QT_QPA_PLATFORM=xcb JACK_NO_START_SERVER=1 MIXCONTROL_MIDI_BACKEND=jack
unset WAYLAND_DISPLAY SESSION_MANAGER
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml" "$XDG_CONFIG_HOME/mixcontrol"
# One panel along the top of the screen with the Status Tray alone in it,
# so that the program's icon is its first item.
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
printf '[background]\nkeepRunning=true\n' >"$XDG_CONFIG_HOME/mixcontrol/preferences.conf"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"

# ---- the tray: the panel and its StatusNotifierItem host
start_bg xfce4-panel --disable-wm-check </dev/null >"$WORK/panel.log" 2>&1
PANEL_PID=$LAST_PID
watcher() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1" 2>/dev/null
}
host_up() { [[ $(watcher IsStatusNotifierHostRegistered) == *true* ]]; }
wait_for 20 host_up || fail "the Xfce panel's Status Tray did not start (no StatusNotifierItem host)"
process_ended "$PANEL_PID" && fail "the Xfce panel ended"
PANEL_WID=$(xdotool search --onlyvisible --class xfce4-panel 2>/dev/null | head -n1)
[ -n "$PANEL_WID" ] || fail "the Xfce panel shows no window"
log "Xfce panel $(xfce4-panel --version | head -n1 | awk '{print $2}') on $DISPLAY"

# ---- the program, hidden, with the background mode on and no interface yet
start_bg "$APP" --hidden </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID
# The item's bus name and path, as the panel's watcher lists it.
item() { watcher RegisteredStatusNotifierItems | grep -o "'[^']*StatusNotifierItem[^']*'" | head -n1 | tr -d "'"; }
has_item() { [ -n "$(item)" ]; }
wait_for 15 has_item || fail "the program's icon never reached the panel"
ITEM=$(item)
ITEM_BUS=${ITEM%%/*}
ITEM_PATH=/${ITEM#*/}
tooltip() {
  gdbus call --session --dest "$ITEM_BUS" --object-path "$ITEM_PATH" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip 2>/dev/null
}
# The panel draws the icon as its first item: something other than the
# panel's own background there.
screenshot "$WORK/panel.png" "$PANEL_WID" || fail "cannot take the panel's picture"
colours=$(convert "$WORK/panel.png" -crop 24x24+0+4 +repage -unique-colors -format "%k" info: 2>/dev/null)
[ "${colours:-0}" -gt 4 ] || fail "the panel shows no icon where its first item goes ($colours colours)"
pass "the icon appears in the Xfce panel's Status Tray"

said() { [[ $(tooltip) == *"$1"* ]]; }
wait_for 10 said "KR-7: not connected" || fail "the tooltip is $(tooltip) without an interface"
start_bg "$SIM" --backend jack </dev/null >/dev/null 2>"$WORK/sim.log"
SIM_PID=$LAST_PID
wait_every 0.2 20 said "KR-7: linked, firmware " || fail "the tooltip is $(tooltip) with kr-sim running"
linked_tip=$(tooltip)
stop_one "$SIM_PID"
wait_every 0.2 20 said "KR-7: not connected" || fail "the tooltip is $(tooltip) after kr-sim ended"
pass "the tooltip follows the link ($(grep -o "KR-7: linked[^']*" <<<"$linked_tip"), then not connected)"

# ---- a click on the icon shows and hides the window
no_window() { ! xdotool search --onlyvisible --name "Mix Control" >/dev/null 2>&1; }
no_window || fail "--hidden: a window is mapped"
# The middle of the panel's first item.
read -r PX PY <<<"$(xdotool getwindowgeometry "$PANEL_WID" | awk '/Position/ {split($2, p, ","); print p[1] + 12, p[2] + 16}')"
click_icon() { xdotool mousemove --sync "$PX" "$PY" click "$1" || fail "cannot click the icon"; }
click_icon 1
wait_for 10 find_window "Mix Control" || fail "a click on the icon did not show the window"
click_icon 1
wait_for 10 no_window || fail "a second click on the icon did not hide the window"
pass "a click on the icon shows the window and another hides it"

# ---- the menu: Show/Hide the mixer first, Quit last; chosen by the keys
# a user would press in it
choose() {
  click_icon 3
  sleep 0.5
  xdotool key --clearmodifiers "$1" Return || fail "cannot choose in the icon's menu"
}
choose Down
wait_for 10 find_window "Mix Control" || fail "Show the mixer in the icon's menu did not show the window"
choose Down
wait_for 10 no_window || fail "Hide the mixer in the icon's menu did not hide the window"
pass "the menu's Show the mixer and Hide the mixer work"

choose Up
wait_for 10 process_ended "$APP_PID" || fail "Quit in the icon's menu did not end the program"
wait "$APP_PID"
status=$?
[ "$status" -eq 0 ] || fail "Quit in the icon's menu: the program ended with status $status"
stop_one "$APP_PID"
pass "the menu's Quit ends the program with status 0"
