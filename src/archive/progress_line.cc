/*
 * Formats a progress row and keeps it current on the output stream while work runs. Start resets
 * the byte count and the clock, Advance adds bytes and redraws when due, and End wipes a drawn row
 * and ignores further bytes until the next Start. Row uses no object state: it fits the name
 * first, then the bar, then the figures.
 */
#include "archive/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <utility>


namespace archives {
namespace {

// A byte count in the unit that keeps it short: "812 KB", "12.3 MB".
std::string Amount(double bytes) {
  char text[32];
  if (bytes < 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
  } else if (bytes < 1024.0 * 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", bytes / (1024.0 * 1024.0 * 1024.0));
  }
  return text;
}

// The first `width` characters of UTF-8 `text` (a character is a column).
std::string Columns(const std::string& text, std::size_t width, std::size_t* used) {
  std::size_t at = 0, count = 0;
  while (at < text.size()) {
    // Bytes of the form 10xxxxxx continue a character, so the width is tested only at a first byte
    // and the cut does not split a character.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (count == width) break;
      ++count;
    }
    ++at;
  }
  *used = count;
  return text.substr(0, at);
}

}  // namespace

std::string ProgressLine::Row(const std::string& name, std::uint64_t done, std::uint64_t size,
                              double rate, int columns) {
  const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 1));
  std::string figures = "  " + Amount(static_cast<double>(done));
  if (size > 0) figures += " of " + Amount(static_cast<double>(size));
  figures += "  " + Amount(rate) + "/s";
  // The name takes what is left after the figures and a bar of at least
  // 10 columns; the bar takes the rest.
  constexpr std::size_t kBarLeast = 12;  // "[" 10 "]"
  // The 3 is the two spaces before the name and the one after it. Comparing before subtracting
  // keeps the unsigned result from wrapping. With 80 columns and 30 characters of figures, 79 - 30
  // - 12 - 3 leaves 34.
  std::size_t name_room =
      width > figures.size() + kBarLeast + 3 ? width - figures.size() - kBarLeast - 3 : 0;
  std::size_t name_used = 0;
  std::string row = "  " + Columns(name, std::min<std::size_t>(name_room, 40), &name_used) + " ";
  std::size_t used = 2 + name_used + 1;
  if (size > 0 && width > used + figures.size() + kBarLeast) {
    const std::size_t inside = width - used - figures.size() - 2;
    // Capping done at size keeps full within inside, or inside - full would wrap; 25 of 50 MB with
    // 37 inside fills 18.
    const std::size_t full =
        static_cast<std::size_t>(static_cast<double>(inside) * static_cast<double>(std::min(done, size)) /
                                 static_cast<double>(size));
    row += "[" + std::string(full, '#') + std::string(inside - full, '.') + "]";
    used += inside + 2;
  }
  std::size_t figures_used = 0;
  row += Columns(figures, width > used ? width - used : 0, &figures_used);
  return row;
}

void ProgressLine::Start(std::string name, std::uint64_t size) {
  End();
  if (!on()) return;
  started_ = true;
  name_ = std::move(name);
  size_ = size;
  done_ = 0;
  start_ = Clock::now();
  last_ = start_;
}

void ProgressLine::Advance(std::uint64_t bytes, Clock::time_point now) {
  if (!started_) return;
  done_ += bytes;
  // The bytes are already added, so a skipped redraw loses none.
  if (now - start_ < kDelay || (drawn_ && now - last_ < kEvery)) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  out_ << "\r" << Row(name_, done_, size_, rate, columns_) << std::flush;
  drawn_ = true;
  last_ = now;
}

void ProgressLine::End() {
  // drawn_ implies a Start that found the row on, so columns_ is at least 20 here.
  if (drawn_) out_ << "\r" << std::string(static_cast<std::size_t>(columns_ - 1), ' ') << "\r" << std::flush;
  drawn_ = false;
  started_ = false;
}

}  // namespace archives
