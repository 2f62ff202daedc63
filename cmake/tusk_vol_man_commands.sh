#!/bin/sh
# Writes the help2man include that gives tusk-vol's manual page every command's own
# --help, as it prints it: tusk_vol_man_commands.sh TUSK_VOL OUTPUT
set -eu
program="$1"
output="$2"
{
  echo "[COMMANDS]"
  for command in $("$program" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'); do
    echo ".SS $command"
    echo ".nf"
    # roff: a backslash is written \e, a minus sign \-, and a line may not begin with a
    # control character.
    "$program" "$command" --help | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
    echo ".fi"
  done
} >"$output.tmp"
mv "$output.tmp" "$output"
