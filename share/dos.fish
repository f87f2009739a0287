# dos for fish: copy this file to ~/.config/fish/functions/dos.fish. It runs
# a DOS program in DOSBox with the drives diskmenu uses, starting in the DOS
# folder of the folder you are in: "dos HELLO" in ~/dos/HELLO runs
# C:\HELLO\HELLO.COM. "dos" alone starts DOSBox at its prompt.
function dos --description 'Run a DOS program in DOSBox with the drives diskmenu uses'
    if test (count $argv) -eq 0
        command diskmenu-cmd /C DOSBOX
    else
        command diskmenu-cmd /C $argv
    end
end
