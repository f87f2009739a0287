// diskmenu-cmd at a Linux shell prompt, beside the DOS forms: host paths
// instead of DOS ones.
//
//   diskmenu-cmd x [-d DIR] [-o|-n] [-q] [-p] FILE [NAME...]
//                                          unpack into DIR (default: here)
//   diskmenu-cmd l FILE [NAME...]          list
//   diskmenu-cmd t [-q] FILE [NAME...]     test: decode and check, write nothing
//
// NAMEs pick members (archive/member_filter.h); -q says only what fails,
// -p writes the members' bytes to standard output and nothing else there.
// Every format and volume kind is listed in one form (size, date as
// YYYY-MM-DD HH:MM, host path with '/'); x shows host paths too.
//
// FILE is any archive or self-extractor the extractors read, or a volume
// file (a disk image, a zipped disk, a CD image), whose files are listed,
// read or copied out. Everything goes through the extractors' safe writer
// and its name checks; member folders are kept for every format, and the
// files copied out of a volume keep the dates it gives them. An existing
// file is asked about (one key on a terminal, a line from a pipe, kept at
// the end of input); -o replaces it, -n never does. Exit status: 0 when everything was written
// (or listed, or tested whole), 1 when anything failed or was refused, 2
// for bad usage.
#ifndef DISKMENU_CMD_FRONT_END_H_
#define DISKMENU_CMD_FRONT_END_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/safe_writer.h"

namespace cmd {

// Whether the first argument names one of the front end's verbs.
bool IsFrontEndVerb(std::string_view word);

// The usage lines of the front end, for --help; the formats named are the
// format table's.
std::string FrontEndUsage();

// Runs the front end on `args` (the verb first). Output lines to `out`,
// complaints about the command line to `err`; `answers` for the question
// about an existing file. progress_columns: the width of the terminal `out`
// goes to, for the progress of long members; 0 when it is no terminal (no
// progress). The exit status.
int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                archives::AnswerSource& answers, int progress_columns = 0);

}  // namespace cmd

#endif  // DISKMENU_CMD_FRONT_END_H_
