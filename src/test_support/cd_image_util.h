// CD and hard-disk image forms made at test time from the plain images
// xorriso and mkfs.fat write: raw 2352-byte sectors (Mode 1, or Mode 2
// form 1), 2448-byte ones with 96 bytes of subchannel, a stored pregap,
// CUE and CloneCD sheets, a Nero image with its version 2 footer, and a
// fixed VHD footer. Error codes (EDC/ECC) are left zero, as the readers
// ignore them.
#ifndef DISKMENU_TEST_SUPPORT_CD_IMAGE_UTIL_H_
#define DISKMENU_TEST_SUPPORT_CD_IMAGE_UTIL_H_

#include <cstdint>
#include <string>

namespace test_support {

inline char Bcd(unsigned v) { return static_cast<char>((v / 10) << 4 | (v % 10)); }

struct RawForm {
  int mode = 1;                 // 1, or 2 for Mode 2 form 1
  unsigned subchannel = 0;      // 0, or 96 (2448-byte sectors)
  unsigned pregap = 0;          // sectors stored before LBA 0 (150 for a pregap)
};

// The ISO's 2048-byte sectors as raw sectors.
inline std::string RawSectors(const std::string& iso, const RawForm& form) {
  std::string out;
  const std::size_t sectors = iso.size() / 2048;
  out.reserve((sectors + form.pregap) * (2352 + form.subchannel));
  for (std::size_t i = 0; i < sectors + form.pregap; ++i) {
    const long lba = static_cast<long>(i) - static_cast<long>(form.pregap);
    const unsigned frames = static_cast<unsigned>(lba + 150);
    std::string sector(2352, '\0');
    for (int k = 1; k <= 10; ++k) sector[static_cast<std::size_t>(k)] = '\xFF';
    sector[12] = Bcd(frames / 75 / 60);
    sector[13] = Bcd(frames / 75 % 60);
    sector[14] = Bcd(frames % 75);
    sector[15] = static_cast<char>(form.mode);
    std::size_t data = 16;
    if (form.mode == 2) {
      // The subheader, twice: file 0, channel 0, submode 08h (data, form 1).
      sector[18] = sector[22] = 0x08;
      data = 24;
    }
    if (lba >= 0) sector.replace(data, 2048, iso, static_cast<std::size_t>(lba) * 2048, 2048);
    out += sector;
    // Subchannel bytes that are never data: a reader that takes the wrong
    // pitch reads them.
    out += std::string(form.subchannel, '\xA5');
  }
  return out;
}

inline void PutBe(std::string& b, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A Nero image of one data track written disc-at-once after a pregap of
// 150 sectors of 2048 bytes: the sectors, then CUEX, DAOX and END! chunks,
// then the "NER5" footer.
inline std::string NeroImage(const std::string& iso, unsigned pregap = 150) {
  std::string image(pregap * 2048, '\0');
  image += iso;
  const std::uint64_t chunks = image.size();
  const std::uint64_t index0 = 0, index1 = pregap * 2048, end = image.size();
  std::string cuex;
  // Lead-in, track 1 index 0 and 1, lead-out: control 41h for data.
  auto cue = [&](unsigned char control, unsigned char track, unsigned char index, std::int32_t lba) {
    cuex += static_cast<char>(control);
    cuex += static_cast<char>(track);
    cuex += static_cast<char>(index);
    cuex += '\0';
    PutBe(cuex, static_cast<std::uint32_t>(lba), 4);
  };
  cue(0x41, 0x00, 0x00, -150 - static_cast<std::int32_t>(pregap));
  cue(0x41, 0x01, 0x00, -static_cast<std::int32_t>(pregap));
  cue(0x41, 0x01, 0x01, 0);
  cue(0x41, static_cast<unsigned char>(0xAA), 0x01, static_cast<std::int32_t>(iso.size() / 2048));
  std::string dao;
  PutBe(dao, 22 + 42, 4);          // the chunk's size again (as stored, little or big endian)
  dao += std::string(14, '\0');    // UPC
  dao += std::string(2, '\0');     // TOC type
  dao += '\x01';                   // first track
  dao += '\x01';                   // last track
  dao += std::string(12, '\0');    // ISRC
  PutBe(dao, 2048, 2);             // sector size
  dao += '\0';                     // mode 00h: Mode 1, 2048 bytes
  dao += std::string(3, '\0');
  PutBe(dao, index0, 8);
  PutBe(dao, index1, 8);
  PutBe(dao, end, 8);
  auto chunk = [&](const std::string& id, const std::string& body) {
    image += id;
    PutBe(image, body.size(), 4);
    image += body;
  };
  chunk("CUEX", cuex);
  chunk("DAOX", dao);
  chunk("END!", "");
  image += "NER5";
  PutBe(image, chunks, 8);
  return image;
}

// A CloneCD control file of one data track of `mode`.
inline std::string CloneCdControl(int mode, std::size_t sectors) {
  return "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\n"
         "DataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=" +
         std::to_string(mode) + "\r\nPreGapSubC=0\r\n[Entry 0]\r\nSession=1\r\nPoint=0xa0\r\n"
         "[Entry 2]\r\nSession=1\r\nPoint=0xa2\r\nPLBA=" + std::to_string(sectors) +
         "\r\n[TRACK 1]\r\nMODE=" + std::to_string(mode) + "\r\nINDEX 1=0\r\n";
}

// The 512-byte footer of a VHD of `type` (2 fixed, 3 dynamic) for a disk
// of `bytes`.
inline std::string VhdFooter(std::uint64_t bytes, std::uint32_t type = 2) {
  std::string f = "conectix";
  PutBe(f, 2, 4);                  // features
  PutBe(f, 0x00010000, 4);         // format version
  PutBe(f, type == 2 ? ~0ull : 512, 8);  // data offset
  PutBe(f, 0, 4);                  // time stamp
  f += "tst ";
  PutBe(f, 0x00010000, 4);
  f += "Wi2k";
  PutBe(f, bytes, 8);              // original size
  PutBe(f, bytes, 8);              // current size
  PutBe(f, 0, 4);                  // geometry
  PutBe(f, type, 4);               // disk type, at 60
  f.resize(512, '\0');
  return f;
}

}  // namespace test_support

#endif  // DISKMENU_TEST_SUPPORT_CD_IMAGE_UTIL_H_
