# diskmenu for bash and zsh: source this file (from ~/.bashrc or ~/.zshrc) so
# that leaving the menu with "e" leaves your shell in the folder the program
# was installed into, and so that "dos HELLO" runs what you installed.
diskmenu() {
  local cwd_file rc dir saved_int
  cwd_file=$(mktemp "${TMPDIR:-/tmp}/diskmenu.XXXXXX") || return 1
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
  if [ -s "$cwd_file" ]; then
    dir=$(cat -- "$cwd_file")
    if [ -d "$dir" ] && [ "$dir" != "$PWD" ]; then
      cd -- "$dir" || rc=1
    fi
  fi
  rm -f -- "$cwd_file"
  return $rc
}

# dos: runs a DOS program in DOSBox with the drives diskmenu uses, starting
# in the DOS folder of the folder you are in: "dos HELLO" in ~/dos/HELLO runs
# C:\HELLO\HELLO.COM. "dos" alone starts DOSBox at its prompt.
dos() {
  if [ $# -eq 0 ]; then
    command diskmenu-cmd /C DOSBOX
  else
    command diskmenu-cmd /C "$@"
  fi
}
