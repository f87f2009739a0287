// diskmenu-cmd at a Linux shell prompt, beside the DOS forms: host paths
// instead of DOS ones.
//
//   diskmenu-cmd x FILE [-d DIR] [-o|-n]   unpack into DIR (default: here)
//   diskmenu-cmd l FILE                    list
//   diskmenu-cmd t FILE                    test: decode and check, write nothing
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
// about an existing file. The exit status.
int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                AnswerSource& answers);

}  // namespace cmd

#endif  // DISKMENU_CMD_FRONT_END_H_
