// How reading an archive's headers ended: whole, or which kind of trouble,
// with one line of words for it ("the central directory is damaged"). Each
// format's header parser reports through it, and the format's reader passes
// it on as it is; the extractor and the listing turn a kind into their
// lines. It sits here, beside DecodeStatus, so that the parsers of every
// format folder can return it.
#ifndef DISKMENU_BASE_READ_STATUS_H_
#define DISKMENU_BASE_READ_STATUS_H_

#include <cstddef>
#include <string>
#include <utility>

namespace base {

class ReadStatus {
 public:
  enum Kind {
    kOk,
    kUnreadable,        // nothing can be unpacked: not this format, or no usable directory
    kSpansDisks,        // one disk of an archive split over several
    kDamaged,           // the members read are whole; what follows them cannot be read
    kDirectoryDamaged,  // the directory does not read: the members were found without it
    kBrokenAfter,       // the chain of headers breaks after a member: "damaged after NAME"
    kEndsInData,        // the file ends inside the last member's data (that member fails)
    kContinues,         // one volume of several: the archive goes on in the next
  };

  ReadStatus() = default;
  ReadStatus(Kind kind, std::string words) : kind_(kind), words_(std::move(words)) {}

  // A header chain that stopped with `words` after `members_read` members:
  // kUnreadable when none was read, else kDamaged.
  static ReadStatus StoppedAfter(std::size_t members_read, std::string words) {
    return {members_read == 0 ? kUnreadable : kDamaged, std::move(words)};
  }

  bool ok() const { return kind_ == kOk; }
  Kind kind() const { return kind_; }
  // The one-line reason, lower case, no full stop; "" when ok().
  const std::string& words() const { return words_; }

 private:
  Kind kind_ = kOk;
  std::string words_;
};

}  // namespace base

#endif  // DISKMENU_BASE_READ_STATUS_H_
