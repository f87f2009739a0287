# diskmenu for fish: copy this file to ~/.config/fish/functions/diskmenu.fish
# so that leaving the menu with "e" leaves your shell in the folder the
# program was installed into.
function diskmenu --description 'Install programs from a DOS shareware disk'
    set -l cwd_file (mktemp (set -q TMPDIR; and echo $TMPDIR; or echo /tmp)/diskmenu.XXXXXX)
    or return 1
    # Ctrl-C ends the menu and, in fish, the rest of this function with it;
    # Ctrl-Z stops the menu and fish goes on without waiting for it. The
    # prompt's hook does the rest: the "cd" once the menu has written the
    # folder (after "fg"), and the file gone once it has or once no job is
    # left.
    function __diskmenu_after_stop -V cwd_file --on-event fish_prompt
        if test -s $cwd_file
            set -l dir (cat -- $cwd_file)
            if test -d "$dir"; and test "$dir" != "$PWD"
                cd -- $dir
            end
        else if jobs -q
            return 0
        end
        rm -f -- $cwd_file
        functions -e __diskmenu_after_stop
    end
    command diskmenu --cwd-file $cwd_file $argv
    set -l code $status
    # Stopped: the hook has it.
    if not test -s $cwd_file; and jobs -q
        return $code
    end
    functions -e __diskmenu_after_stop
    if test -s $cwd_file
        set -l dir (cat -- $cwd_file)
        if test -d "$dir"; and test "$dir" != "$PWD"
            cd -- $dir; or set code 1
        end
    end
    rm -f -- $cwd_file
    return $code
end
