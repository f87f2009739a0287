// The one extractor every format's reader goes through, over readers made
// up here: a member whose decoder fails without words is not kept, a
// refused member is skipped with its reason, and each way a reader can end
// gives its line and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "archive/extraction.h"
#include "archive/member_reader.h"
#include "test_support/cmd_test_util.h"

namespace cmd {

using archives::ExtractMembers;
using archives::Extraction;
using archives::ListedMember;
using archives::MemberReader;
using archives::ReadStatus;
using archives::SafeWriter;
namespace {

using test::ReadFile;
using test::TempDir;

// A member of the made-up reader: its header and what its decoder does.
struct FakeMember {
  // A reader hands this header out as it stands. A problem set in it makes the member refused,
  // whatever data and outcome say.
  ListedMember header;
  std::string data;
  base::DecodeStatus outcome;  // after the data, or instead of ok
};

class FakeReader final : public MemberReader {
 public:
  // Both arguments are taken by value, so a case in the const table can be passed straight in and
  // stays unchanged for the checks after the run.
  FakeReader(ReadStatus status, std::vector<FakeMember> members) : members_(std::move(members)) {
    // status_ belongs to the base class, so it cannot go in the initializer list beside members_.
    status_ = std::move(status);
  }
  std::size_t count() const override { return members_.size(); }
  // The index is not checked; it must be below count().
  ListedMember Member(std::size_t index) const override { return members_[index].header; }
  // The input is ignored: the bytes come from the member itself, handed over in one piece, and the
  // outcome is reported only afterwards. A failing member has therefore already sent its five
  // bytes to the sink, which is what lets the cases show that a partly written file is not kept.
  base::DecodeStatus Decode(base::ArchiveInput&, std::size_t index,
                            const base::DecodeSink& sink) const override {
    // A false from the sink means it takes no more, so kStopped replaces the member's own outcome.
    if (!sink(members_[index].data)) return base::DecodeStatus::kStopped;
    return members_[index].outcome;
  }

 private:
  std::vector<FakeMember> members_;
};

// Builds a member that unpacks well unless told otherwise. A bare status such as kCorrupt carries
// no words of its own, while a braced pair such as kCrcMismatch with "CRC error" does.
FakeMember File(const std::string& name, base::DecodeStatus outcome = base::DecodeStatus::kOk,
                const std::string& problem = "") {
  FakeMember member;
  member.header.name = name;
  // The length of "hello" below; the two must change together.
  member.header.size = 5;
  member.header.verb = "Inflating";
  member.header.problem = problem;
  member.data = "hello";
  member.outcome = std::move(outcome);
  return member;
}

TEST(ExtractMembersTest, EachMemberAndEachWayAReaderEnds) {
  struct Case {
    const char* name;
    ReadStatus status;
    std::vector<FakeMember> members;
    std::vector<std::string> lines;  // each in the output, in order
    // Must be in sorted order, since the names found are sorted before they are compared.
    std::vector<std::string> kept;   // the files left
    int exit_status;
  };
  using base::DecodeStatus;
  // Readers that end badly still offer A.TXT, so an empty kept list shows that the status alone
  // stopped the unpacking, and a filled one that the members read before the damage are saved
  // although the exit status is 1. The refused member has outcome kOk, so its skipping can come
  // only from its problem.
  const std::vector<Case> cases = {
      {"whole", {}, {File("A.TXT")}, {"  Inflating: A.TXT", "1 file(s) extracted."}, {"A.TXT"}, 0},
      {"a failure without words is corrupt data, not a file kept",
       {},
       {File("A.TXT", DecodeStatus::kCorrupt), File("B.TXT")},
       {"  Failed: A.TXT (data is corrupt; not kept)", "  Inflating: B.TXT"},
       {"B.TXT"},
       1},
      {"a failure's own words",
       {},
       {File("A.TXT", {DecodeStatus::kCrcMismatch, "CRC error"})},
       {"  Failed: A.TXT (CRC error; not kept)"},
       {},
       1},
      {"a refused member is skipped before its data",
       {},
       {File("A.TXT", DecodeStatus::kOk, "encrypted"), File("B.TXT")},
       {"  Skipped: A.TXT (encrypted)", "  Inflating: B.TXT"},
       {"B.TXT"},
       1},
      {"unreadable: nothing unpacked",
       {ReadStatus::kUnreadable, "not an ARC archive"},
       {File("A.TXT")},
       {"Cannot read the archive: not an ARC archive."},
       {},
       1},
      {"one disk of several: nothing unpacked",
       {ReadStatus::kSpansDisks, "the archive spans several disks"},
       {File("A.TXT")},
       {"GAME.ZIP spans several disks."},
       {},
       1},
      {"damaged after the members read",
       {ReadStatus::kDamaged, "a header is cut short"},
       {File("A.TXT")},
       {"  Inflating: A.TXT", "The archive is damaged after its last member listed: a header is cut short."},
       {"A.TXT"},
       1},
      {"a directory that does not read",
       {ReadStatus::kDirectoryDamaged, "the central directory is damaged"},
       {File("A.TXT")},
       {"  Inflating: A.TXT", "The archive's directory is damaged."},
       {"A.TXT"},
       1},
      {"a chain broken after a member",
       {ReadStatus::kBrokenAfter, "damaged after A.TXT"},
       {File("A.TXT")},
       {"  Inflating: A.TXT", "The archive is damaged after A.TXT."},
       {"A.TXT"},
       1},
      {"one volume of several",
       {ReadStatus::kContinues, "the archive continues in another volume"},
       {File("A.TXT")},
       {"  Inflating: A.TXT",
        "The archive is incomplete: the archive continues in another volume."},
       {"A.TXT"},
       1},
      {"the last member cut short says so itself",
       {ReadStatus::kEndsInData, "the archive ends inside the data of A.TXT"},
       {File("A.TXT", {DecodeStatus::kTruncated, "data is truncated"})},
       {"  Failed: A.TXT (data is truncated; not kept)", "0 file(s) extracted, 1 failed."},
       {},
       1},
  };
  // Each case gets its own directory, writer and output, so the A.TXT of one case never meets that
  // of another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
    ASSERT_TRUE(out);
    test::ScriptedAnswers answers;
    std::ostringstream text;
    SafeWriter writer(*out, text, answers);
    int exit_status = 0;
    {
      Extraction run(writer, text, /*keep_folders=*/false);
      // This name must appear in the line expected for a set of several disks.
      run.set_archive_name("GAME.ZIP");
      base::MemoryInput input("");
      ExtractMembers(input, FakeReader(c.status, c.members), run);
      exit_status = run.Finish();
    }
    const std::string output = text.str();
    std::size_t at = 0;
    // The search resumes after each match, so the lines must come in order, but others may stand
    // between them: the corrupt case leaves out its summary line. The added newline keeps a line
    // that runs on further from matching.
    for (const std::string& line : c.lines) {
      const std::size_t found = output.find(line + "\n", at);
      ASSERT_NE(found, std::string::npos) << line << "\n" << output;
      at = found + line.size();
    }
    // Checked both ways: the wording must appear for these two statuses and for no other. "The
    // archive's directory is damaged." does not contain it, so kDirectoryDamaged belongs on the
    // false side.
    EXPECT_EQ(output.find("archive is damaged") != std::string::npos,
              c.status.kind() == ReadStatus::kDamaged || c.status.kind() == ReadStatus::kBrokenAfter)
        << output;
    // Lists whatever is left in the directory, so a leftover under any other name fails the
    // comparison too.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      kept.push_back(entry.path().filename().string());
      EXPECT_EQ(ReadFile(entry.path().string()), "hello");
    }
    // The order of directory iteration is unspecified.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept) << output;
    EXPECT_EQ(exit_status, c.exit_status) << output;
  }
}

}  // namespace
}  // namespace cmd
