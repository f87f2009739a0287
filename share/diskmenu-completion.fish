# Completion of diskmenu and diskmenu-cmd for fish: copy this file to
# ~/.config/fish/conf.d/diskmenu-completion.fish.

# diskmenu: its options, then folders and disk, zipped-disk and CD images.
complete -c diskmenu -f
complete -c diskmenu -l highlight -d 'Draw the line of the cursor in reverse video'
complete -c diskmenu -l cwd-file -r -F -d 'Write the folder installed into to FILE'
complete -c diskmenu -s h -l help -d 'Show the help'
complete -c diskmenu -l version -d 'Show the version'
function __diskmenu_disks --description 'Folders and disk images to complete'
    __fish_complete_directories (commandline -ct)
    for name in (__fish_complete_path (commandline -ct) | string replace -r '\t.*' '')
        string match -qri -- '\.(img|ima|dsk|vfd|iso|zip)$' $name; and echo $name
    end
end
complete -c diskmenu -n 'not string match -q -- "-*" (commandline -ct)' -a '(__diskmenu_disks)'

# diskmenu-cmd: /C and the DOS commands (diskmenu-cmd's own words, asked
# for when they are completed), or the verbs x, l and t with a file, and
# x's -d, -o and -n.
set -l __diskmenu_cmd_verbs x l t /C /c
complete -c diskmenu-cmd -f
complete -c diskmenu-cmd -n "not __fish_seen_subcommand_from $__diskmenu_cmd_verbs" -a x -d 'Unpack FILE'
complete -c diskmenu-cmd -n "not __fish_seen_subcommand_from $__diskmenu_cmd_verbs" -a l -d 'List FILE'
complete -c diskmenu-cmd -n "not __fish_seen_subcommand_from $__diskmenu_cmd_verbs" -a t -d 'Test FILE'
complete -c diskmenu-cmd -n "not __fish_seen_subcommand_from $__diskmenu_cmd_verbs" -a /C -d 'Run one DOS command line'
complete -c diskmenu-cmd -n "not __fish_seen_subcommand_from $__diskmenu_cmd_verbs" -l help -d 'Show the help'
complete -c diskmenu-cmd -n "not __fish_seen_subcommand_from $__diskmenu_cmd_verbs" -l version -d 'Show the version'
complete -c diskmenu-cmd -n '__fish_seen_subcommand_from x l t; and not __fish_prev_arg_in -d' -F
complete -c diskmenu-cmd -n '__fish_seen_subcommand_from x' -s d -x -a '(__fish_complete_directories (commandline -ct))' -d 'Unpack into this folder'
complete -c diskmenu-cmd -n '__fish_seen_subcommand_from x' -s o -d 'Replace existing files'
complete -c diskmenu-cmd -n '__fish_seen_subcommand_from x' -s n -d 'Never replace existing files'
complete -c diskmenu-cmd -n '__fish_seen_subcommand_from /C /c; and test (count (commandline -opc)) -eq 2' -a '(command diskmenu-cmd --commands 2>/dev/null)'
complete -c diskmenu-cmd -n '__fish_seen_subcommand_from /C /c; and test (count (commandline -opc)) -gt 2' -F
