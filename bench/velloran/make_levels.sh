#!/usr/bin/env bash
# Makes the recording conditions of the levels table from one recording: the same speech
# quieter, louder and clipped, under pink noise, a mains hum and a DC offset. Noise is
# repeatable (sox -R), and no dither is added (-D), so that a level is the same signal
# only quieter. Writes OUT_DIR/NAME.wav and prints "NAME<TAB>LABEL" a line.
#   make_levels.sh MEETING.wav OUT_DIR
set -euo pipefail
in=$1 out=$2
mkdir -p "$out"
seconds=$(soxi -D "$in")
rate=$(soxi -r "$in")
# The speech level: the recording's RMS (its pauses included, so the noise made from it
# is, if anything, a little louder than "10 dB below the speech").
rms=$(sox "$in" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')

# noise NAME LEVEL_DB: repeatable pink noise of the recording's length at LEVEL_DB RMS
noise() {
  sox -R -D -n -r "$rate" -c 1 -b 16 "$out/$1.raw.wav" synth "$seconds" pinknoise
  local have; have=$(sox "$out/$1.raw.wav" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
  sox -R -D "$out/$1.raw.wav" "$out/$1.wav" gain "$(awk -v w="$2" -v h="$have" 'BEGIN { print w - h }')"
  rm "$out/$1.raw.wav"
}
mix() { sox -R -D -m -v 1 "$1" -v 1 "$2" "$3" 2>/dev/null; }  # plain sum, clipped at full scale

cp "$in" "$out/full.wav"
printf 'full\tas recorded\n'
for db in 20 34 46; do
  sox -R -D "$in" "$out/minus$db.wav" gain "-$db"
  printf 'minus%s\t−%s dB\n' "$db" "$db"
done
sox -R -D "$in" "$out/plus12.wav" gain 12 2>/dev/null
printf 'plus12\t+12 dB, clipped\n'
for below in 10 20; do
  noise pink "$(awk -v r="$rms" -v b="$below" 'BEGIN { print r - b }')"
  mix "$in" "$out/pink.wav" "$out/noise$below.wav"
  rm "$out/pink.wav"
  printf 'noise%s\tpink noise %s dB below the speech\n' "$below" "$below"
done
sox -R -D "$in" "$out/quiet.wav" gain -40
noise pink "$(awk -v r="$rms" 'BEGIN { print r - 60 }')"
mix "$out/quiet.wav" "$out/pink.wav" "$out/quiet_noise20.wav"
rm "$out/pink.wav" "$out/quiet.wav"
printf 'quiet_noise20\t−40 dB, pink noise 20 dB below the speech\n'
sox -R -D -n -r "$rate" -c 1 -b 16 "$out/hum.raw.wav" synth "$seconds" sine 50 gain -26
mix "$in" "$out/hum.raw.wav" "$out/hum.wav"
rm "$out/hum.raw.wav"
printf 'hum\t50 Hz mains hum at −26 dBFS\n'
sox -R -D "$in" "$out/dc.wav" dcshift 0.2 2>/dev/null
printf 'dc\tDC offset 0.2\n'
