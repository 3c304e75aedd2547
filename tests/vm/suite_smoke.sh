# Sourced by guest.sh: the guest boots, loads the sequencer and sees the
# build tree. For trying the machinery itself.
load snd-seq && load snd-seq-dummy && pass "sequencer modules loaded"
[ -c /dev/snd/seq ] && pass "/dev/snd/seq exists" || fail "/dev/snd/seq missing"
[ -x "$BIN/mixcontrol" ] && pass "build tree visible at $BUILD" || fail "no $BIN/mixcontrol"
sed -n '/^Client/,$p' /proc/asound/seq/clients | grep '^Client' | sed 's/^/INFO: /'
