#!/usr/bin/env bash
# Makes every sound of the game into assets/audio/ (small mono OGG Vorbis files at 22.05 kHz):
#   toy_N, dance_N, greatjob_N, whyyy_N, laugh_N  Tullo's voice clips for the five reactions
#   cheer                                         the chime and "yay" of the reveal
#   music_loop                                    a 16 s cheerful loop (8 bars at 120 BPM)
#   click                                         a soft UI pop
# Needs espeak-ng and sox with libsox-fmt-all (apt-get install espeak-ng sox libsox-fmt-all).
# Deterministic: sox runs with -R (repeatable random numbers), so re-running gives the same files.
# Usage: tools/make_audio.sh [OUTPUT_DIR]   (default: assets/audio next to this tools/ folder)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-"$here/../assets/audio"}

for tool in espeak-ng sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "make_audio: $tool is missing; install it with: apt-get install espeak-ng sox libsox-fmt-all" >&2
    exit 1
  fi
done
if ! sox -h 2>/dev/null | grep -q 'vorbis'; then
  echo "make_audio: sox cannot write OGG Vorbis; install libsox-fmt-all" >&2
  exit 1
fi

mkdir -p "$out"
work=$(mktemp -d)
# MAKE_AUDIO_KEEP=1 keeps the intermediate WAV files for a look.
if [[ ${MAKE_AUDIO_KEEP:-0} == 1 ]]; then echo "make_audio: keeping $work" >&2; else trap 'rm -rf "$work"' EXIT; fi

SOX=(sox -R -q -V1)
RATE=44100          # synthesis rate: an eighth note at 120 BPM is a whole 11025 samples
OGG=(-r 22050 -c 1 -C 2)

# ---- Tullo's voice ---------------------------------------------------------------------------
# espeak-ng speaks with a bright female variant, high and quick; sox lifts the pitch further into
# a small cartoon voice, trims the silences, adds a touch of room and normalises the level.
VOICE=en-us+Annie

# say NAME PITCH SPEED TEXT [EXTRA SOX EFFECTS...]
say() {
  local name=$1 pitch=$2 speed=$3 text=$4
  shift 4
  espeak-ng -v "$VOICE" -p "$pitch" -s "$speed" -a 180 -g 1 -w "$work/$name.raw.wav" "$text"
  "${SOX[@]}" "$work/$name.raw.wav" "${OGG[@]}" "$out/$name.ogg" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
    highpass 140 pitch 420 tempo -s 1.06 "$@" \
    treble 3 reverb 12 40 30 gain -n -2 fade t 0.005 reverse fade t 0.05 reverse pad 0.02 0.05
}

# giggle NAME PITCH SPEED SYLLABLE COUNT STEP: a run of syllables that climbs (or falls) in pitch.
giggle() {
  local name=$1 pitch=$2 speed=$3 syl=$4 count=$5 step=$6 parts=() p i
  for ((i = 0; i < count; i++)); do
    p=$((pitch + i * step))
    ((p > 99)) && p=99
    ((p < 0)) && p=0
    espeak-ng -v "$VOICE" -p "$p" -s "$speed" -a 180 -w "$work/$name.$i.wav" "$syl"
    "${SOX[@]}" "$work/$name.$i.wav" "$work/$name.$i.t.wav" \
      silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse pad 0 0.03
    parts+=("$work/$name.$i.t.wav")
  done
  "${SOX[@]}" "${parts[@]}" "${OGG[@]}" "$out/$name.ogg" \
    highpass 140 pitch 480 tremolo 9 25 treble 3 reverb 12 40 30 gain -n -2 fade t 0.005 reverse fade t 0.05 reverse pad 0.02 0.05
}

say toy_0 70 150 "Hmmmm... a toy!"
say toy_1 80 160 "Ooh, what is this?"
say toy_2 75 150 "Hmm hmm, a toy for me?"

say dance_0 90 175 "Let's dance!"
giggle dance_1 60 200 "wheee" 1 0
say dance_2 85 185 "Boing! Boing! Wheee!"

say greatjob_0 85 165 "Great job!"
say greatjob_1 90 170 "Hi there!"
say greatjob_2 88 170 "Yay! You made me!"

say whyyy_0 70 120 "Whyyyy?"
say whyyy_1 90 185 "Hee hee, that tickles!"
say whyyy_2 85 180 "Hey! Stop it, hee hee!"

giggle laugh_0 70 260 "hee" 5 6
giggle laugh_1 95 240 "ha" 4 -8
giggle laugh_2 75 250 "tee" 1 0
"${SOX[@]}" "$out/laugh_2.ogg" "$work/laugh_2_head.wav"
giggle laugh_2b 85 260 "hee" 3 5
"${SOX[@]}" "$work/laugh_2_head.wav" "$out/laugh_2b.ogg" "${OGG[@]}" "$out/laugh_2.ogg"
rm -f "$out/laugh_2b.ogg"

# ---- notes -----------------------------------------------------------------------------------
# Pitches are semitones from A4 (sox's "%N" notation). Durations are in eighth notes (0.25 s).
EIGHTH=0.25

# note FILE WAVE SEMITONES EIGHTHS VOLUME: one note that dies away inside its own length, so a
# sequence of notes never rings past its end (that keeps the music loop seamless).
note() {
  local file=$1 wave=$2 semi=$3 len=$4 vol=$5 dur
  dur=$(awk -v n="$len" -v e="$EIGHTH" 'BEGIN { printf "%.4f", n * e }')
  if [[ $semi == r ]]; then
    "${SOX[@]}" -n -r $RATE -c 1 "$file" trim 0 "$dur"
  else
    "${SOX[@]}" -n -r $RATE -c 1 "$file" synth "$dur" "$wave" "%$semi" \
      fade l 0.005 "$dur" "$(awk -v d="$dur" 'BEGIN { printf "%.4f", d * 0.7 }')" vol "$vol"
  fi
}

# line OUT WAVE VOLUME "SEMI:EIGHTHS ..." [SOX EFFECTS...]: a melodic line as one file.
line() {
  local outfile=$1 wave=$2 vol=$3 notes=$4 parts=() k=0 item
  shift 4
  for item in $notes; do
    note "$work/$(basename "$outfile").$k.wav" "$wave" "${item%%:*}" "${item##*:}" "$vol"
    parts+=("$work/$(basename "$outfile").$k.wav")
    k=$((k + 1))
  done
  "${SOX[@]}" "${parts[@]}" "$outfile" "$@"
}

# ---- cheer: a rising bell arpeggio with sparkles, and a happy "yay" -------------------------
for i in 0 1 2 3 4; do
  semis=(3 7 10 15 19)
  "${SOX[@]}" -r $RATE -c 2 -n -r $RATE -c 1 "$work/bell$i.wav" synth 0.9 sine "%${semis[$i]}" sine "%$((semis[$i] + 12))" \
    remix - fade l 0.003 0.9 0.85 pad "$(awk -v i=$i 'BEGIN { printf "%.3f", i * 0.09 }')" 0
done
"${SOX[@]}" -n -r $RATE -c 1 "$work/sparkle.wav" synth 0.5 sine 2600-4200 tremolo 18 80 fade l 0 0.5 0.45 vol 0.25 pad 0.42 0
espeak-ng -v "$VOICE" -p 95 -s 160 -a 180 -w "$work/yay.raw.wav" "Yaaay!"
"${SOX[@]}" "$work/yay.raw.wav" -r $RATE -c 1 "$work/yay.wav" \
  silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse highpass 140 pitch 420 gain -n -4 pad 0.3 0
"${SOX[@]}" -m "$work"/bell?.wav "$work/sparkle.wav" "$work/yay.wav" "${OGG[@]}" "$out/cheer.ogg" \
  reverb 25 50 60 gain -n -2 reverse fade t 0.2 reverse

# ---- click: a soft, short "bloop" -------------------------------------------------------------
"${SOX[@]}" -n -r $RATE -c 1 "$work/click.wav" synth 0.07 sine 1100-380 fade l 0.002 0.07 0.06
"${SOX[@]}" "$work/click.wav" "${OGG[@]}" "$out/click.ogg" gain -n -6 pad 0 0.03

# ---- music loop: C | Am | F | G | C | Am | F | G at 120 BPM, 16 s --------------------------
melody="7:1 10:1 12:1 10:1 7:2 3:2
        3:1 7:1 12:2 10:1 7:1 3:2
        8:1 12:1 15:2 12:1 10:1 8:2
        10:2 5:1 7:1 5:2 2:2
        7:1 10:1 12:1 10:1 7:2 10:2
        12:2 10:1 7:1 3:2 7:2
        8:1 7:1 5:1 3:1 0:2 3:2
        5:2 7:1 5:1 2:2 r:2"
line "$work/melody.wav" pluck 0.55 "$melody" lowpass 3200   # a mellow, harp-like pluck

roots=(-21 -24 -28 -26 -21 -24 -28 -26)   # C3 A2 F2 G2, twice
bass=""
for r in "${roots[@]}"; do
  bass+="$r:2 $((r + 7)):2 $((r + 12)):2 $((r + 7)):2 "
done
line "$work/bass.wav" pluck 0.7 "$bass" lowpass 900

chords=("-9 -5 -2" "-12 -9 -5" "-12 -9 -4" "-14 -10 -7")
pads=()
for bar in 0 1 2 3 4 5 6 7; do
  read -r a b c <<<"${chords[$((bar % 4))]}"
  # three channels of input, one tone each, mixed down to one
  "${SOX[@]}" -r $RATE -c 3 -n -r $RATE -c 1 "$work/pad$bar.wav" \
    synth 2 triangle "%$a" triangle "%$b" triangle "%$c" remix - fade l 0.15 2 0.5 vol 0.16
  pads+=("$work/pad$bar.wav")
done
"${SOX[@]}" "${pads[@]}" "$work/pad.wav"

# a light shaker on every off-beat eighth
"${SOX[@]}" -n -r $RATE -c 1 "$work/tick.wav" synth 0.06 whitenoise highpass 5000 lowpass 9000 fade l 0.002 0.06 0.055 vol 0.1
"${SOX[@]}" -n -r $RATE -c 1 "$work/rest.wav" trim 0 0.25
"${SOX[@]}" -n -r $RATE -c 1 "$work/rest2.wav" trim 0 0.19
"${SOX[@]}" "$work/rest.wav" "$work/tick.wav" "$work/rest2.wav" "$work/shake1.wav"   # one beat
"${SOX[@]}" "$work/shake1.wav" "$work/shake1.wav" "$work/shake1.wav" "$work/shake1.wav" "$work/shake4.wav"   # one bar
"${SOX[@]}" "$work/shake4.wav" "$work/shake4.wav" "$work/shake4.wav" "$work/shake4.wav" \
  "$work/shake4.wav" "$work/shake4.wav" "$work/shake4.wav" "$work/shake4.wav" "$work/shake.wav"

"${SOX[@]}" -m "$work/melody.wav" "$work/bass.wav" "$work/pad.wav" "$work/shake.wav" "$work/mix.wav"
"${SOX[@]}" "$work/mix.wav" "${OGG[@]}" "$out/music_loop.ogg" trim 0 16 rate 22050 gain -n -3

echo "make_audio: wrote $(ls "$out"/*.ogg | wc -l) clips to $out ($(du -ch "$out"/*.ogg | tail -1 | cut -f1) in all)"
