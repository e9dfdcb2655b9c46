// A tree that changes under the walk: folders deleted, renamed or made unreadable from the
// dispatch after a chosen line. The walk never crashes, shows no message, and goes on with
// the next entry. Runs without root's rights, for which every folder would stay readable.
// Read ahead, a folder may be listed as it was when it was read ahead, before the change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "hard_support.h"

namespace kestrune::test {
namespace {

enum class When { BeforeTheRun, AfterItsLine, AfterItsFirstEntry };

struct Change {
  const char* what;
  When when;
  // q/s/g1 can't be listed: q's subfolder s is gone or can't be reached.
  bool subfolderGone;
  std::function<void(const std::string& folder, const std::string& elsewhere)> act;
};

void Remove(const std::string& folder, const std::string&) {
  RemoveTree(folder);
}
void Rename(const std::string& folder, const std::string& elsewhere) {
  std::rename(folder.c_str(), elsewhere.c_str());
}
void Unreadable(const std::string& folder, const std::string&) {
  chmod(folder.c_str(), 0);
}
void SearchOnly(const std::string& folder, const std::string&) {
  chmod(folder.c_str(), 0100);
}
void LinkToParent(const std::string& folder, const std::string&) {
  RemoveTree(folder);
  symlink("..", folder.c_str());
}

const Change kChanges[] = {
    // The folder is gone, or has no rights, when the walk comes to enter it.
    {"deleted before it is entered", When::AfterItsLine, true, Remove},
    {"renamed away before it is entered", When::AfterItsLine, true, Rename},
    {"made unreadable before it is entered", When::AfterItsLine, true, Unreadable},
    // Following it would list the start folder again below it.
    {"replaced by a link to its parent before it is entered", When::AfterItsLine, true,
     LinkToParent},
    // The walk is inside the folder when it changes. A renamed folder is still the open
    // one, so the walk may still reach its subfolder.
    {"deleted while the walk is inside", When::AfterItsFirstEntry, true, Remove},
    {"renamed away while the walk is inside", When::AfterItsFirstEntry, false, Rename},
    {"made unreadable while the walk is inside", When::AfterItsFirstEntry, true, Unreadable},
    // Unreadable from the start.
    {"unreadable", When::BeforeTheRun, true, Unreadable},
    {"searchable but unreadable", When::BeforeTheRun, true, SearchOnly},
};

std::vector<std::string> FlatListing(RecordingHost& host, const std::string& top,
                                     const std::string& result, const Reading& reading,
                                     ChildChecks& check) {
  ListingRun run(host, 1);  // every byte reaches the file at once
  run.SetJobs(reading.Jobs, reading.Budget);
  ControlValues controls = DefaultControls(top, result);
  controls.View = ResultView::Flat;
  const std::vector<std::string> before = OpenDescriptors();
  check.True(run.ButtonStartClick(controls) == RunOutcome::Listed, "the run did not list");
  check.True(host.ErrorBoxes.empty() && host.Messages.empty(), "a message was shown");
  check.Equal(int{run.State().Level}, 0, "Level after the run");
  check.True(OpenDescriptors() == before, "a descriptor was left open");
  return SplitCrLf(ReadFile(result));
}

void CheckChange(const Change& change, const std::string& row, const Reading& reading,
                 ChildChecks& check) {
  const std::string top = row + "/top";
  const std::string folder = top + "/q";
  const std::string result = row + "/result.txt";
  RecordingHost plain;
  const std::vector<std::string> original =
      FlatListing(plain, top, result, Readings().front(), check);

  if (change.when == When::BeforeTheRun) change.act(folder, row + "/moved");
  RecordingHost host;
  bool done = false;
  host.OnDispatch = [&](int) {
    if (done || change.when == When::BeforeTheRun) return;
    const std::vector<std::string> lines = SplitCrLf(ReadFile(result));
    const std::string& last = lines.back();
    if (change.when == When::AfterItsLine ? last == folder : last.starts_with(folder + "/")) {
      change.act(folder, row + "/moved");
      done = true;
    }
  };
  const std::vector<std::string> lines = FlatListing(host, top, result, reading, check);
  check.True(done || change.when == When::BeforeTheRun, "the chosen line never came");

  const std::set<std::string> unique(lines.begin(), lines.end());
  check.Equal(unique.size(), lines.size(), "lines listed twice");
  for (const std::string& line : original) {
    const bool below = line.starts_with(folder + "/");
    const bool listed = unique.count(line) == 1;
    // Outside the folder all is listed; below it, nothing of its subfolder can be.
    if (!below) check.True(listed, "missing: " + line);
    const bool readBeforeTheChange = reading.Jobs > 1 && change.when != When::BeforeTheRun;
    if (!readBeforeTheChange && ((line == folder + "/s/g1" && change.subfolderGone) ||
                                 (below && change.when != When::AfterItsFirstEntry))) {
      check.True(!listed, "listed from a changed folder: " + line);
    }
  }
  for (const std::string& line : lines) {
    check.True(std::find(original.begin(), original.end(), line) != original.end(),
               "not in the tree: " + line);
  }
}

TEST(ChangingTreeTest, WalkGoesOnPastFoldersThatChangeUnderIt) {
  for (const Reading& reading : Readings())
    for (const Change& change : kChanges) {
      SCOPED_TRACE(std::string(change.what) + ", " + reading.What);
      NobodysDir dir;
      for (const char* folder : {"p", "q", "r"}) {
        for (const char* file : {"f1", "f2", "f3", "s/g1"}) {
          dir.MakeDir(std::string("top/") + folder + "/s");
          dir.MakeFile(std::string("top/") + folder + "/" + file);
        }
      }
      GiveToNobody(dir.Path());
      EXPECT_EQ(
          RunInChild(DropRootRights,
                     [&](ChildChecks& check) { CheckChange(change, dir.Path(), reading, check); }),
          "");
    }
}

}  // namespace
}  // namespace kestrune::test
