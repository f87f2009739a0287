# diskmenu for fish: copy this file to ~/.config/fish/functions/diskmenu.fish
# so that leaving the menu with "e" leaves your shell in the folder the
# program was installed into.
function diskmenu --description 'Install programs from a DOS shareware disk'
    set -l cwd_file (mktemp (set -q TMPDIR; and echo $TMPDIR; or echo /tmp)/diskmenu.XXXXXX)
    or return 1
    # Ctrl-C ends the menu and, in fish, the rest of this function with it:
    # the temporary file goes once the command line is done, however it ended.
    function __diskmenu_remove_cwd_file -V cwd_file --on-event fish_postexec
        rm -f -- $cwd_file
        functions -e __diskmenu_remove_cwd_file
    end
    command diskmenu --cwd-file $cwd_file $argv
    set -l code $status
    if test -s $cwd_file
        set -l dir (cat -- $cwd_file)
        if test -d "$dir"; and test "$dir" != "$PWD"
            cd -- $dir; or set code 1
        end
    end
    rm -f -- $cwd_file
    return $code
end
