# diskmenu for bash and zsh: source this file (from ~/.bashrc or ~/.zshrc) so
# that leaving the menu with "e" leaves your shell in the folder the program
# was installed into, and so that "dos HELLO" runs what you installed.
diskmenu() {
  local cwd_file rc dir saved_int
  cwd_file=$(mktemp "${TMPDIR:-/tmp}/diskmenu.XXXXXX") || return 1
  # Ctrl-Z stops the menu and the shell goes on without waiting for it
  # (zsh stops this whole function and resumes it in a copy of the shell,
  # whose "cd" would not be the user's): a hook of the prompt does the "cd"
  # once the menu, continued with "fg", has written the folder, then
  # removes itself and the file.
  _diskmenu_stopped_file=$cwd_file
  _diskmenu_hook_add
  # Ctrl-C ends the menu, and the shell would end this function with it,
  # leaving the temporary file behind: a trap of our own keeps the function
  # going to its end (zsh puts the caller's trap back by itself, bash here).
  if [ -n "${ZSH_VERSION-}" ]; then
    setopt localoptions localtraps
  else
    saved_int=$(trap -p INT)
  fi
  trap : INT
  command diskmenu --cwd-file "$cwd_file" "$@"
  rc=$?
  [ -n "${ZSH_VERSION-}" ] || eval "${saved_int:-trap - INT}"
  # Stopped (bash goes on here), or continued in zsh's copy of the shell:
  # the hook has the rest.
  if [ "$rc" -eq 148 ] && [ ! -s "$cwd_file" ]; then return $rc; fi
  if [ "$(exec sh -c 'echo "$PPID"')" != "$$" ]; then return $rc; fi
  _diskmenu_hook_remove
  if [ -s "$cwd_file" ]; then
    dir=$(cat -- "$cwd_file")
    if [ -d "$dir" ] && [ "$dir" != "$PWD" ]; then
      cd -- "$dir" || rc=1
    fi
  fi
  rm -f -- "$cwd_file"
  return $rc
}

# The prompt's hook while a stopped menu may still write its folder: the
# "cd" once it has, and the hook and the file gone once it has or once no
# job is left.
_diskmenu_after_stop() {
  local file=${_diskmenu_stopped_file-} dir
  [ -n "$file" ] || { _diskmenu_hook_remove; return 0; }
  if [ -s "$file" ]; then
    dir=$(cat -- "$file")
    if [ -d "$dir" ] && [ "$dir" != "$PWD" ]; then cd -- "$dir"; fi
  elif [ -n "${ZSH_VERSION-}" ]; then
    [ -z "${(k)jobstates}" ] || return 0
  else
    [ -z "$(jobs -p)" ] || return 0
  fi
  rm -f -- "$file"
  unset _diskmenu_stopped_file
  _diskmenu_hook_remove
  return 0
}

_diskmenu_hook_add() {
  if [ -n "${ZSH_VERSION-}" ]; then
    autoload -Uz add-zsh-hook && add-zsh-hook precmd _diskmenu_after_stop
  else
    case ";${PROMPT_COMMAND-};" in
      *";_diskmenu_after_stop;"*) ;;
      *) PROMPT_COMMAND="_diskmenu_after_stop${PROMPT_COMMAND:+;$PROMPT_COMMAND}" ;;
    esac
  fi
}

_diskmenu_hook_remove() {
  if [ -n "${ZSH_VERSION-}" ]; then
    autoload -Uz add-zsh-hook && add-zsh-hook -d precmd _diskmenu_after_stop
  else
    PROMPT_COMMAND=${PROMPT_COMMAND#_diskmenu_after_stop}
    PROMPT_COMMAND=${PROMPT_COMMAND#;}
  fi
}

# dos: runs a DOS program in DOSBox with the drives diskmenu uses, starting
# in the DOS folder of the folder you are in: "dos HELLO" in ~/dos/HELLO runs
# C:\HELLO\HELLO.COM. "dos" alone starts DOSBox at its prompt. "dos --cd
# GAME.ISO SETUP" has the CD image (or .cue sheet) on D: for a program
# installed from it (as DISKMENU_DRIVE_D=GAME.ISO does).
dos() {
  if [ "${1-}" = --cd ]; then
    if [ $# -lt 2 ] || [ ! -f "$2" ]; then
      printf '%s\n' "dos: --cd needs a CD image or .cue file" >&2
      return 2
    fi
    local cd_image=$2
    shift 2
    case $cd_image in /*) ;; *) cd_image=$PWD/$cd_image ;; esac
    if [ $# -eq 0 ]; then set -- DOSBOX; fi
    DISKMENU_DRIVE_D=$cd_image command diskmenu-cmd /C "$@"
    return
  fi
  if [ $# -eq 0 ]; then
    command diskmenu-cmd /C DOSBOX
  else
    command diskmenu-cmd /C "$@"
  fi
}

# Completion of diskmenu (its options, then folders and disk images),
# diskmenu-cmd (/C and the DOS commands, or the verbs x, l and t with a
# file and x's -d, -o and -n) and dos, in bash and in zsh. The DOS command
# words are diskmenu-cmd's own (diskmenu-cmd --commands), asked for when
# they are completed.
_diskmenu_images() {
  # Folders, and files whose names end as a disk's, a zipped disk's or a
  # CD image's do (any case).
  local name
  compgen -d -- "$1"
  compgen -f -- "$1" | while IFS= read -r name; do
    case ${name##*.} in
      [iI][mM][gG] | [iI][mM][aA] | [dD][sS][kK] | [vV][fF][dD] | [iI][sS][oO] | [zZ][iI][pP])
        [ -d "$name" ] || printf '%s\n' "$name" ;;
    esac
  done
}

if [ -n "${BASH_VERSION-}" ]; then
  _diskmenu_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local IFS=$'\n'
    if [ "$prev" = --cwd-file ]; then
      COMPREPLY=($(compgen -f -- "$cur"))
    elif [ "${cur#-}" != "$cur" ]; then
      COMPREPLY=($(compgen -W $'--highlight\n--cwd-file\n--help\n--version' -- "$cur"))
    else
      COMPREPLY=($(_diskmenu_images "$cur"))
    fi
  }
  _diskmenu_cmd_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local IFS=$'\n'
    if [ "$COMP_CWORD" -eq 1 ]; then
      # Not file names: "/C" is shown whole.
      compopt +o filenames 2>/dev/null
      COMPREPLY=($(compgen -W $'x\nl\nt\n/C\n--help\n--version' -- "$cur"))
      return
    fi
    case ${COMP_WORDS[1]} in
      x)
        if [ "$prev" = -d ]; then
          COMPREPLY=($(compgen -d -- "$cur"))
        elif [ "${cur#-}" != "$cur" ]; then
          COMPREPLY=($(compgen -W $'-d\n-o\n-n' -- "$cur"))
        else
          COMPREPLY=($(compgen -f -- "$cur"))
        fi ;;
      l | t) COMPREPLY=($(compgen -f -- "$cur")) ;;
      /[cC])
        if [ "$COMP_CWORD" -eq 2 ]; then
          # The command words as this diskmenu-cmd knows them.
          COMPREPLY=($(compgen -W "$(command diskmenu-cmd --commands 2>/dev/null)" -- "$cur"))
        else
          COMPREPLY=($(compgen -f -- "$cur"))
        fi ;;
    esac
  }
  complete -o filenames -F _diskmenu_complete diskmenu
  complete -o filenames -F _diskmenu_cmd_complete diskmenu-cmd
  complete -o filenames -f dos
elif [ -n "${ZSH_VERSION-}" ]; then
  _diskmenu_zsh() {
    _arguments -s \
      '--highlight[draw the line of the cursor in reverse video]' \
      '--cwd-file[write the folder installed into to FILE]:file:_files' \
      '(- 1)'{-h,--help}'[show the help]' \
      '(- 1)--version[show the version]' \
      '1:disk folder or image:_files -g "*.(#i)(img|ima|dsk|vfd|iso|zip)(-.)"'
  }
  _diskmenu_cmd_zsh() {
    if (( CURRENT == 2 )); then
      _values 'command' 'x[unpack FILE]' 'l[list FILE]' 't[test FILE]' \
        '/C[run one DOS command line]' '--help[show the help]' '--version[show the version]'
      return
    fi
    case $words[2] in
      x)
        shift words; (( CURRENT-- ))
        _arguments -s '-d[unpack into this folder]:folder:_files -/' \
          '(-n)-o[replace existing files]' '(-o)-n[never replace existing files]' \
          '1:archive or disk image:_files' ;;
      l | t) _files ;;
      /[cC])
        if (( CURRENT == 3 )); then
          _values 'DOS command' ${(f)"$(command diskmenu-cmd --commands 2>/dev/null)"}
        else
          _files
        fi ;;
    esac
  }
  if (( $+functions[compdef] )); then
    compdef _diskmenu_zsh diskmenu
    compdef _diskmenu_cmd_zsh diskmenu-cmd
    compdef _files dos
  fi
fi
