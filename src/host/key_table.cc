#include "host/key_table.h"

#include <array>
#include <string>
#include <unordered_map>

#include "base/key_codes.h"

namespace host {
namespace {

using namespace std::string_view_literals;

// A key of the US layout: what it types alone and with Shift, its scan code.
struct KeyCap {
  char plain;
  char shifted;
  std::uint8_t scan;
};
constexpr KeyCap kKeyCaps[] = {
    {'1', '!', 0x02},  {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08}, {'8', '*', 0x09},
    {'9', '(', 0x0A},  {'0', ')', 0x0B},  {'-', '_', 0x0C}, {'=', '+', 0x0D},
    {'q', 'Q', 0x10},  {'w', 'W', 0x11},  {'e', 'E', 0x12}, {'r', 'R', 0x13},
    {'t', 'T', 0x14},  {'y', 'Y', 0x15},  {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18},  {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E},  {'s', 'S', 0x1F},  {'d', 'D', 0x20}, {'f', 'F', 0x21},
    {'g', 'G', 0x22},  {'h', 'H', 0x23},  {'j', 'J', 0x24}, {'k', 'K', 0x25},
    {'l', 'L', 0x26},  {';', ':', 0x27},  {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C},  {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32},
    {',', '<', 0x33},  {'.', '>', 0x34},  {'/', '?', 0x35}, {' ', ' ', 0x39},
};

// One row per byte sequence: what the terminal sends, the keystroke.
struct Row {
  std::string_view bytes;
  std::uint8_t ch;
  std::uint8_t scan;
};

// Control characters that are not simply Ctrl and a letter (or that the PC
// gives a key of its own).
constexpr Row kControlRows[] = {
    {"\x00"sv, 0x00, 0x03},  // Ctrl-@ (Ctrl-2)
    {"\x08"sv, 0x08, 0x0E},  // Backspace (Ctrl-H)
    {"\x7f"sv, 0x08, 0x0E},  // Backspace as most terminals send it
    {"\t"sv, 0x09, 0x0F},    {"\r"sv, 0x0D, 0x1C},  // Tab, Enter
    {"\x1b"sv, 0x1B, 0x01},  // Esc
    {"\x1c"sv, 0x1C, 0x2B},  {"\x1d"sv, 0x1D, 0x1B},  // Ctrl-\, Ctrl-]
    {"\x1e"sv, 0x1E, 0x07},  {"\x1f"sv, 0x1F, 0x0C},  // Ctrl-^, Ctrl-_
};

using base::kScanDelete;
using base::kScanDown;
using base::kScanEnd;
using base::kScanF1;
using base::kScanHome;
using base::kScanInsert;
using base::kScanLeft;
using base::kScanPageDown;
using base::kScanPageUp;
using base::kScanPasteEnd;
using base::kScanPasteStart;
using base::kScanRight;
using base::kScanUp;

// Escape sequences of xterm and its kind (CSI and SS3 forms), tmux/screen,
// rxvt and the Linux console.
constexpr Row kSequenceRows[] = {
    // Cursor keys, normal and application mode.
    {"\x1b[A"sv, 0, kScanUp},     {"\x1bOA"sv, 0, kScanUp},
    {"\x1b[B"sv, 0, kScanDown},   {"\x1bOB"sv, 0, kScanDown},
    {"\x1b[C"sv, 0, kScanRight},  {"\x1bOC"sv, 0, kScanRight},
    {"\x1b[D"sv, 0, kScanLeft},   {"\x1bOD"sv, 0, kScanLeft},
    // Home and End: xterm, application mode, VT220/tmux/Linux, rxvt.
    {"\x1b[H"sv, 0, kScanHome},   {"\x1bOH"sv, 0, kScanHome},
    {"\x1b[1~"sv, 0, kScanHome},  {"\x1b[7~"sv, 0, kScanHome},
    {"\x1b[F"sv, 0, kScanEnd},    {"\x1bOF"sv, 0, kScanEnd},
    {"\x1b[4~"sv, 0, kScanEnd},   {"\x1b[8~"sv, 0, kScanEnd},
    // The editing and page keys.
    {"\x1b[2~"sv, 0, kScanInsert},   {"\x1b[3~"sv, 0, kScanDelete},
    {"\x1b[5~"sv, 0, kScanPageUp},  {"\x1b[6~"sv, 0, kScanPageDown},
    // F1-F4: SS3 (xterm), CSI n~ (older xterm, rxvt), Linux console.
    {"\x1bOP"sv, 0, kScanF1},     {"\x1b[11~"sv, 0, kScanF1},  {"\x1b[[A"sv, 0, kScanF1},
    {"\x1bOQ"sv, 0, kScanF1 + 1}, {"\x1b[12~"sv, 0, kScanF1 + 1}, {"\x1b[[B"sv, 0, kScanF1 + 1},
    {"\x1bOR"sv, 0, kScanF1 + 2}, {"\x1b[13~"sv, 0, kScanF1 + 2}, {"\x1b[[C"sv, 0, kScanF1 + 2},
    {"\x1bOS"sv, 0, kScanF1 + 3}, {"\x1b[14~"sv, 0, kScanF1 + 3}, {"\x1b[[D"sv, 0, kScanF1 + 3},
    // F5-F10.
    {"\x1b[15~"sv, 0, kScanF1 + 4}, {"\x1b[[E"sv, 0, kScanF1 + 4},
    {"\x1b[17~"sv, 0, kScanF1 + 5}, {"\x1b[18~"sv, 0, kScanF1 + 6},
    {"\x1b[19~"sv, 0, kScanF1 + 7}, {"\x1b[20~"sv, 0, kScanF1 + 8},
    {"\x1b[21~"sv, 0, kScanF1 + 9},
    // Shift-Tab.
    {"\x1b[Z"sv, 0, 0x0F},
    // The brackets around a paste in bracketed paste mode.
    {"\x1b[200~"sv, 0, kScanPasteStart}, {"\x1b[201~"sv, 0, kScanPasteEnd},
    // rxvt's own forms of Ctrl and Shift with cursor and page keys.
    {"\x1bOa"sv, 0, kScanUp},     {"\x1bOb"sv, 0, kScanDown},
    {"\x1bOc"sv, 0, 0x74},    {"\x1bOd"sv, 0, 0x73},  // Ctrl-Right, Ctrl-Left
    {"\x1b[a"sv, 0, kScanUp},     {"\x1b[b"sv, 0, kScanDown},
    {"\x1b[c"sv, 0, kScanRight},  {"\x1b[d"sv, 0, kScanLeft},
    {"\x1b[5^"sv, 0, 0x84},   {"\x1b[6^"sv, 0, 0x76},  // Ctrl-PgUp, Ctrl-PgDn
    {"\x1b[7^"sv, 0, 0x77},   {"\x1b[8^"sv, 0, 0x75},  // Ctrl-Home, Ctrl-End
    {"\x1b[2$"sv, 0, kScanInsert},   {"\x1b[3$"sv, 0, kScanDelete},
    {"\x1b[5$"sv, 0, kScanPageUp},  {"\x1b[6$"sv, 0, kScanPageDown},
    {"\x1b[7$"sv, 0, kScanHome},  {"\x1b[8$"sv, 0, kScanEnd},
    // The numeric keypad in application mode, as with Num Lock on.
    {"\x1bOM"sv, 0x0D, 0x1C}, {"\x1bOj"sv, '*', 0x37}, {"\x1bOk"sv, '+', 0x4E},
    {"\x1bOm"sv, '-', 0x4A},  {"\x1bOn"sv, '.', 0x53}, {"\x1bOo"sv, '/', 0x35},
    {"\x1bOX"sv, '=', 0x0D},  {"\x1bOp"sv, '0', 0x52}, {"\x1bOq"sv, '1', 0x4F},
    {"\x1bOr"sv, '2', 0x50},  {"\x1bOs"sv, '3', 0x51}, {"\x1bOt"sv, '4', 0x4B},
    {"\x1bOu"sv, '5', 0x4C},  {"\x1bOv"sv, '6', 0x4D}, {"\x1bOw"sv, '7', 0x47},
    {"\x1bOx"sv, '8', 0x48},  {"\x1bOy"sv, '9', 0x49},
};

// Alt with the digit row: Alt-1 ... Alt-0, Alt--, Alt-=.
constexpr Row kAltRows[] = {
    {"1"sv, 0, 0x78}, {"2"sv, 0, 0x79}, {"3"sv, 0, 0x7A}, {"4"sv, 0, 0x7B},
    {"5"sv, 0, 0x7C}, {"6"sv, 0, 0x7D}, {"7"sv, 0, 0x7E}, {"8"sv, 0, 0x7F},
    {"9"sv, 0, 0x80}, {"0"sv, 0, 0x81}, {"-"sv, 0, 0x82}, {"="sv, 0, 0x83},
};

// The combinations the 83/84-key keyboard BIOS has for keys without a
// character; 0 where it has none.
struct ModifiedRow {
  std::uint8_t scan;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};
constexpr ModifiedRow kModifiedRows[] = {
    {kScanF1, 0x54, 0x5E, 0x68},     {kScanF1 + 1, 0x55, 0x5F, 0x69},
    {kScanF1 + 2, 0x56, 0x60, 0x6A}, {kScanF1 + 3, 0x57, 0x61, 0x6B},
    {kScanF1 + 4, 0x58, 0x62, 0x6C}, {kScanF1 + 5, 0x59, 0x63, 0x6D},
    {kScanF1 + 6, 0x5A, 0x64, 0x6E}, {kScanF1 + 7, 0x5B, 0x65, 0x6F},
    {kScanF1 + 8, 0x5C, 0x66, 0x70}, {kScanF1 + 9, 0x5D, 0x67, 0x71},
    {kScanLeft, 0, 0x73, 0},         {kScanRight, 0, 0x74, 0},
    {kScanHome, 0, 0x77, 0},         {kScanEnd, 0, 0x75, 0},
    {kScanPageUp, 0, 0x84, 0},         {kScanPageDown, 0, 0x76, 0},
};

struct Tables {
  std::array<std::optional<BiosKey>, 128> bytes;
  std::array<std::optional<BiosKey>, 128> alt;
  std::unordered_map<std::string, BiosKey> sequences;
};

const Tables& GetTables() {
  static const Tables* tables = [] {
    auto* t = new Tables();
    for (const KeyCap& cap : kKeyCaps) {
      auto plain = static_cast<unsigned char>(cap.plain);
      auto shifted = static_cast<unsigned char>(cap.shifted);
      t->bytes[plain] = BiosKey{plain, cap.scan};
      t->bytes[shifted] = BiosKey{shifted, cap.scan};
      if (cap.plain >= 'a' && cap.plain <= 'z') {
        // Ctrl and a letter: the letter's code less 96, its scan code.
        t->bytes[plain & 0x1F] = BiosKey{static_cast<std::uint8_t>(plain & 0x1F), cap.scan};
        t->alt[plain] = t->alt[shifted] = BiosKey{0, cap.scan};
      }
    }
    for (const Row& row : kControlRows) {
      t->bytes[static_cast<unsigned char>(row.bytes[0])] = BiosKey{row.ch, row.scan};
    }
    for (const Row& row : kAltRows) {
      t->alt[static_cast<unsigned char>(row.bytes[0])] = BiosKey{row.ch, row.scan};
    }
    for (const Row& row : kSequenceRows) {
      t->sequences.emplace(std::string(row.bytes), BiosKey{row.ch, row.scan});
    }
    return t;
  }();
  return *tables;
}

}  // namespace

std::optional<BiosKey> KeyOfByte(unsigned char byte) {
  if (byte >= 128) return std::nullopt;
  return GetTables().bytes[byte];
}

std::optional<BiosKey> AltKeyOfByte(unsigned char byte) {
  if (byte >= 128) return std::nullopt;
  return GetTables().alt[byte];
}

std::optional<BiosKey> KeyOfSequence(std::string_view sequence) {
  const auto& sequences = GetTables().sequences;
  auto it = sequences.find(std::string(sequence));
  if (it == sequences.end()) return std::nullopt;
  return it->second;
}

Modifiers ModifiersOfParameter(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  int bits = parameter - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & (2 | 8)) != 0;  // Meta counts as Alt
  m.ctrl = (bits & 4) != 0;
  return m;
}

BiosKey WithModifiers(BiosKey key, Modifiers modifiers) {
  if (key.ch != 0) return key;
  for (const ModifiedRow& row : kModifiedRows) {
    if (row.scan != key.scan) continue;
    if (modifiers.ctrl && row.ctrl != 0) return BiosKey{0, row.ctrl};
    if (modifiers.alt && row.alt != 0) return BiosKey{0, row.alt};
    if (modifiers.shift && row.shift != 0) return BiosKey{0, row.shift};
    break;
  }
  return key;
}

}  // namespace host
