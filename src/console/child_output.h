// What a child program writes to its terminal, made into bytes for the
// screen's teletype output. Children on this host write UTF-8 and terminal
// escape sequences; the screen shows CP437 and knows only the DOS console's
// control codes.
#ifndef DISKMENU_CONSOLE_CHILD_OUTPUT_H_
#define DISKMENU_CONSOLE_CHILD_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Turns a child's output stream, which may arrive split anywhere, into CP437
// bytes:
// - a valid UTF-8 sequence whose character has a CP437 glyph gives that code
//   (ASCII stays ASCII); one without a glyph, or whose glyph's code the
//   teletype would act on as a control (7, 8, 9, 10, 13), gives '?';
// - a byte that is not part of valid UTF-8 is taken as the CP437 byte it is;
// - control bytes stay themselves, so CR, LF, BS, BEL and TAB still act;
// - escape sequences are skipped, not interpreted: CSI ... final byte,
//   OSC / DCS / SOS / PM / APC ... BEL or ST, and ESC with its intermediate
//   bytes and one final byte (ESC c, ESC ( B).
class ChildOutputDecoder {
 public:
  // The bytes to teletype for this piece of the stream. Bytes of a sequence
  // that is not complete yet are held back for the next call.
  std::string Feed(std::string_view bytes);
  // The end of the stream: the bytes of an unfinished UTF-8 sequence, taken
  // as CP437 bytes; an unfinished escape sequence is dropped.
  std::string Flush();

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,        // after ESC
    kEscapeMore,    // after ESC and intermediate bytes (0x20-0x2F)
    kCsi,           // after ESC [ until the final byte
    kString,        // OSC, DCS, SOS, PM, APC until BEL or ST
    kStringEscape,  // ESC inside a string: ST when '\' follows
  };

  void Byte(std::uint8_t byte, std::string& out);
  void Ground(std::uint8_t byte, std::string& out);
  void Escape(std::uint8_t byte, std::string& out);
  void CodePoint(char32_t code_point, std::string& out);

  State state_ = State::kGround;
  // An unfinished UTF-8 sequence.
  std::string utf8_;
};

}  // namespace console

#endif  // DISKMENU_CONSOLE_CHILD_OUTPUT_H_
