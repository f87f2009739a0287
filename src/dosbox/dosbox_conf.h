// What diskmenu-cmd writes for DOSBox to read: the lines of its [autoexec]
// in DOSBox's batch language, each byte of them through one quoting
// function, and copies of the user's own settings files with their
// [autoexec] taken out.
//
// DOSBox runs [autoexec] as a batch file: before a command sees its line,
// "%NAME%" becomes the variable's value and "%1" an argument, and "%%"
// becomes "%". A host path written as it stands would reach `mount` as
// another path ("/disks/%q%." as "/disks/."), so every '%' is doubled. A
// line also loses its control codes (and ends at a line feed), a '"' ends
// the quotes around a path, and DOSBox keeps a mounted folder's path in a
// buffer of 512 bytes that a longer one overruns: text holding any of those
// cannot be carried, and the caller leaves out what needed it.
#ifndef DISKMENU_DOSBOX_DOSBOX_CONF_H_
#define DISKMENU_DOSBOX_DOSBOX_CONF_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/process.h"

namespace cmd {

// The longest host path given to `mount` or `imgmount`: DOSBox joins a
// drive's path and a DOS path of up to 80 bytes in a buffer of 512.
inline constexpr std::size_t kLongestMountPath = 400;

// One piece of an autoexec line: plain words (a command, a DOS path, the
// program's arguments; an empty one is left out) or a host path, which is
// put in quotes.
struct BatchPiece {
  std::string_view text;
  bool quoted = false;
};

// The pieces as one autoexec line, joined by blanks, ending in "\n", every
// '%' doubled. nullopt when a piece holds a control code, a quoted piece
// holds '"', or the line is longer than the 4,093 bytes DOSBox reads of one.
std::optional<std::string> BatchLine(const std::vector<BatchPiece>& pieces);

// A DOSBox configuration file of the user's as DOSBox should read it
// before diskmenu-cmd's own: without its [autoexec] section (found as
// DOSBox finds sections: a header naming a section DOSBox does not know
// leaves the section before it going on), and with the relative paths of
// path settings (mapperfile, captures, language) made absolute against
// `folder`, the folder the file was read from, as DOSBox would have
// resolved them there.
std::string WithoutAutoexec(std::string_view conf, std::string_view folder);

// Which emulator a DOSBox program is, as its "-version" output tells:
// DOSBox 0.74 itself, or one of the forks that swap floppy images on one
// drive (a drive mounted with all the images of a disk set).
enum class Emulator { kDosbox, kStaging, kDosboxX };

struct DosboxIdentity {
  Emulator emulator = Emulator::kDosbox;
  std::string version;  // "0.74-3", "0.81.0", "2023.10.06"; "" when it says none
  // Whether it swaps the floppy images of one drive (Ctrl-F4).
  bool swaps_floppies() const { return emulator != Emulator::kDosbox; }
};

// Runs `dosbox -version` (with `environment`, in the scratch folder) and
// reads what it says; DOSBox 0.74 without a version when it says nothing
// known.
DosboxIdentity IdentifyDosbox(const std::string& dosbox, const std::vector<std::string>& environment,
                              host::ScratchFolder& scratch);

// The same from the text it printed.
DosboxIdentity IdentityOf(std::string_view version_text);

// The user's settings for the emulator `identity`, copied into the
// scratch folder without their [autoexec], in the order it is to read
// them: first the user's own settings, in the file the emulator itself
// reads (DOSBox: ~/.dosbox/dosbox-VERSION.conf; dosbox-staging:
// dosbox/dosbox-staging.conf and DOSBox-X: the last of dosbox-x/dosbox-x-*.conf
// in $XDG_CONFIG_HOME or ~/.config); then diskmenu's for the program `program`
// (its DOS name without the extension, in UTF-8; "" for DOSBox's prompt),
// NAME.conf or, failing that, name.conf in diskmenu/dosbox/ of
// $XDG_CONFIG_HOME or ~/.config. The files that exist and could be copied;
// none of them is a file of a disk.
std::vector<std::string> UserSettingsFiles(const DosboxIdentity& identity, std::string_view program,
                                           const std::vector<std::string>& environment,
                                           host::ScratchFolder& scratch);

}  // namespace cmd

#endif  // DISKMENU_DOSBOX_DOSBOX_CONF_H_
