// For tests: ZOO archives made in memory, as no Debian tool writes them.
// Members are stored (method 0), packed with ZOO's LZW (method 1) by the
// small encoder here, or carry -lh5- data taken from an archive another
// tool made (method 2). Entries are of type 2, with the long name and the
// folder in the variable part and the entry's own CRC-16; a last entry
// whose next offset is 0 ends the chain. Archives made here are checked
// against a reference reader by the tests that use them.
#ifndef DISKMENU_TEST_SUPPORT_ZOO_WRITER_H_
#define DISKMENU_TEST_SUPPORT_ZOO_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test {

inline std::uint16_t ZooCrc16(std::string_view data, std::uint16_t crc = 0) {
  for (unsigned char b : data) {
    crc = static_cast<std::uint16_t>(crc ^ b);
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

// ZOO's LZW over `data`: a clear code first, then codes of 9 to 13 bits,
// least significant bit first, widened as the reader widens them (when the
// reader's next free code reaches the width's limit), and the end code
// last. ZOO's reader adds a string for every code it reads and never stops
// at 8192 (its table has no room beyond), so the moment its table is full
// the clear code goes out (13 bits) and both sides start again from 9 bits
// and code 258.
inline std::string ZooLzw(std::string_view data) {
  std::string out;
  std::uint64_t bits = 0;
  int held = 0;
  int width = 9;
  auto emit = [&](std::uint32_t code) {
    bits |= std::uint64_t{code} << held;
    held += width;
    while (held >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      held -= 8;
    }
  };
  std::map<std::string, std::uint32_t> table;
  std::uint32_t next = 258;         // our next free code
  std::uint32_t reader_next = 258;  // the reader's: it adds one code later
  bool reader_first = true;         // the code after a clear adds nothing
  auto clear = [&] {
    emit(256);
    width = 9;
    table.clear();
    next = 258;
    reader_next = 258;
    reader_first = true;
  };
  auto send = [&](std::uint32_t code) {
    emit(code);
    if (reader_first) {
      reader_first = false;
      return;
    }
    ++reader_next;
    if (reader_next >= (1u << width) && width < 13) ++width;
  };
  auto code_of = [&](const std::string& s) {
    return s.size() == 1 ? static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) : table[s];
  };
  clear();
  std::string w;
  for (char c : data) {
    std::string wc = w + c;
    if (w.empty() || table.count(wc)) {
      w = wc;
      continue;
    }
    send(code_of(w));
    if (next < 8192) table[wc] = next++;
    if (reader_next == 8192) clear();
    w = std::string(1, c);
  }
  if (!w.empty()) send(code_of(w));
  emit(257);
  if (held > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

struct ZooMember {
  std::string name;    // the long name
  std::string folder;  // "" or "docs/sub"
  std::string data;    // the unpacked bytes (their CRC goes in the entry)
  int method = 0;
  std::string packed;  // the packed bytes; empty: `data` stored or LZW-packed by method
  std::string comment;
  bool deleted = false;
};

inline std::string ZooLe(std::uint64_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

inline std::string MakeZoo(const std::vector<ZooMember>& members) {
  std::string out = std::string("ZOO 2.10 Archive.\x1a", 18) + std::string(2, '\0');
  // The header of ZOO 2: the 34 bytes of ZOO 1 (text, tag, first entry
  // and its negation, the version needed), then its type (1), the offset
  // and size of the archive's comment and one byte of version flags.
  const std::uint32_t start = 42;
  out += ZooLe(0xFDC4A7DC, 4) + ZooLe(start, 4) + ZooLe(static_cast<std::uint32_t>(-start), 4);
  out += std::string("\x02\x00\x01", 3) + ZooLe(0, 4) + ZooLe(0, 2) + std::string(1, '\0');
  auto entry = [&](const ZooMember* m, std::uint32_t next, std::uint32_t data_at,
                   std::uint32_t comment_at, const std::string& packed) {
    std::string variable;
    if (m != nullptr) {
      const std::string long_name = m->name + '\0';
      const std::string folder = m->folder.empty() ? "" : m->folder + '\0';
      // Name and folder lengths, the names, then the system (0, Unix), 24
      // bits of attributes, the version flags and the version number.
      variable = std::string(1, static_cast<char>(long_name.size())) +
                 std::string(1, static_cast<char>(folder.size())) + long_name + folder +
                 ZooLe(0, 2) + std::string(3, '\0') + std::string(1, '\0') + ZooLe(0, 2);
    }
    std::string short_name = m != nullptr ? m->name.substr(0, 12) : "";
    short_name.resize(13, '\0');
    std::string e = ZooLe(0xFDC4A7DC, 4) + "\x02" +
                    std::string(1, static_cast<char>(m != nullptr ? m->method : 0)) +
                    ZooLe(next, 4) + ZooLe(data_at, 4) + ZooLe(0x5A21, 2) + ZooLe(0x6000, 2) +
                    ZooLe(m != nullptr ? ZooCrc16(m->data) : 0, 2) +
                    ZooLe(m != nullptr ? m->data.size() : 0, 4) + ZooLe(packed.size(), 4) +
                    "\x02" + std::string(1, '\0') +
                    std::string(1, static_cast<char>(m != nullptr && m->deleted)) +
                    std::string(1, '\0') + ZooLe(comment_at, 4) +
                    ZooLe(m != nullptr ? m->comment.size() : 0, 2) + short_name +
                    ZooLe(variable.size(), 2) + "\x7f" + ZooLe(0, 2) + variable;
    const std::uint16_t crc = ZooCrc16(e);
    e[54] = static_cast<char>(crc & 0xFF);
    e[55] = static_cast<char>(crc >> 8);
    return e;
  };
  for (const ZooMember& m : members) {
    const std::string packed =
        !m.packed.empty() ? m.packed : m.method == 1 ? ZooLzw(m.data) : m.data;
    const std::size_t size = entry(&m, 0, 0, 0, packed).size();
    const std::uint32_t comment_at =
        m.comment.empty() ? 0 : static_cast<std::uint32_t>(out.size() + size);
    const std::uint32_t data_at = static_cast<std::uint32_t>(out.size() + size + m.comment.size());
    const std::uint32_t next = static_cast<std::uint32_t>(data_at + packed.size());
    out += entry(&m, next, data_at, comment_at, packed) + m.comment + packed;
  }
  out += entry(nullptr, 0, 0, 0, "");
  return out;
}

}  // namespace test

#endif  // DISKMENU_TEST_SUPPORT_ZOO_WRITER_H_
