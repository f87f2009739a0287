// Running a DOS program, or a DOS prompt, in DOSBox: every mapped drive
// mounted under its letter, the current drive and folder set to match, the
// program started and DOSBox ending when it ends.
//
// DOSBox reads the user's own settings (its own settings file in the home
// folder, then diskmenu's for this one program), each without its
// [autoexec], and the mounts come last, in the autoexec written here.
//
// The drive roots stay the boundary they are everywhere else. No settings
// of the folder or the disk are read, nor DOSBOX_* variables (in any
// case); the mounts are locked before the program runs; every autoexec
// line is quoted for DOSBox's batch language (dosbox_conf.h); a drive
// holding a link that leads out of its root, or whose path cannot be
// carried, is not mounted. What runs in DOSBox never writes the disk: a
// floppy image (also one inside a ZIP or a CD image) is mounted from a
// copy, and so are a zipped disk and a folder disk on A: that hold no more
// than a floppy, and a folder inside an image (a CD's disk folder); a
// larger host folder on A: is mounted read-only, as a CD drive;
// a hard-disk image (or one of its partitions) as the disk is a copy of
// its files, as a zipped disk is; a CD image as the disk is DOSBox's D: (or
// the first free letter after it), given as DOSBox can read it
// (cd_mount.h). Drives DOSBox cannot take (a hard-disk image on another
// letter, Z:, which DOSBox keeps for itself) are left out and named. When the program is on a floppy
// image (or a zipped one, or one on a CD image) that is one of a set
// (volume/disk_set.h), the set's other disks, each copied out, are
// mounted as floppies on letters no drive has, since DOSBox 0.74 swaps
// only CD images on one drive; the forks that swap floppy images
// (DISKMENU_DOSBOX, told by their -version) get the whole set on the
// program's drive. A line says where each disk is. Keys waiting on the
// terminal for the program (the menu's preloaded keystroke) go into
// DOSBox's keyboard buffer before the program starts. Whether the program
// was there to start is known from a marker the autoexec leaves.
#ifndef DISKMENU_DOSBOX_DOSBOX_H_
#define DISKMENU_DOSBOX_DOSBOX_H_

#include <ostream>
#include <string>
#include <vector>

#include "dos/drives.h"

namespace cmd {

struct DosProgram {
  // The resolved program; drive 0 for DOSBox's own prompt.
  dos::Resolved where;
  std::string arguments;  // the rest of the command line, CP437
  std::string shown;      // its name for messages: "HELLO.COM"
};

// Runs the program in DOSBox (DISKMENU_DOSBOX, else dosbox found on PATH)
// and waits for it, with the host environment `environment` ("NAME=value"). Returns 0 when DOSBox ran and
// ended by itself with status 0 (and, for a program, the program was there
// to start inside it); 1 after a message when DOSBox is missing, there is
// no display, the program cannot be reached or could not be started inside
// DOSBox, or DOSBox failed or was ended by a signal.
int RunInDosbox(const DosProgram& program, const dos::Drives& drives,
                const std::vector<std::string>& environment, std::ostream& out);

}  // namespace cmd

#endif  // DISKMENU_DOSBOX_DOSBOX_H_
