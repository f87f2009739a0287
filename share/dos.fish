# dos for fish: copy this file to ~/.config/fish/functions/dos.fish. It runs
# a DOS program in DOSBox with the drives diskmenu uses, starting in the DOS
# folder of the folder you are in: "dos HELLO" in ~/dos/HELLO runs
# C:\HELLO\HELLO.COM. "dos" alone starts DOSBox at its prompt. "dos --cd
# GAME.ISO SETUP" has the CD image (or .cue sheet) on D: for a program
# installed from it (as DISKMENU_DRIVE_D=GAME.ISO does).
function dos --description 'Run a DOS program in DOSBox with the drives diskmenu uses'
    if test "$argv[1]" = --cd
        if test (count $argv) -lt 2; or not test -f "$argv[2]"
            echo "dos: --cd needs a CD image or .cue file" >&2
            return 2
        end
        set -l cd_image $argv[2]
        string match -q -- '/*' $cd_image; or set cd_image $PWD/$cd_image
        set -l rest $argv[3..-1]
        test (count $rest) -eq 0; and set rest DOSBOX
        env DISKMENU_DRIVE_D=$cd_image diskmenu-cmd /C $rest
        return
    end
    if test (count $argv) -eq 0
        command diskmenu-cmd /C DOSBOX
    else
        command diskmenu-cmd /C $argv
    end
end
