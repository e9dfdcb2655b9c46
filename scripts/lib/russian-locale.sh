# shellcheck shell=bash
# The locale ru_RU.UTF-8 of a script's own, never one installed into the system: sourced by
# scripts/windows and scripts/screenshot, whose wine takes its code pages 1251 and 866 from it.
#   use_russian_locale FOLDER   makes the locale in FOLDER and exports LOCPATH=FOLDER
use_russian_locale() {
  export LOCPATH=$1
  mkdir -p "$LOCPATH"
  # localedef warns, and says 1, about details of the locale that wine does not use.
  localedef -i ru_RU -f UTF-8 "$LOCPATH/ru_RU.UTF-8" 2>/dev/null || true
  if [[ ! -e $LOCPATH/ru_RU.UTF-8/LC_CTYPE ]]; then
    echo "localedef could not make ru_RU.UTF-8 in $LOCPATH" >&2
    return 1
  fi
}
