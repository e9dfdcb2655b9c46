// kestrune-window-bench: times a listing run through the window (offscreen) against the same
// run by the engine alone, with the same 128-byte buffer and no event dispatching.
//
//   kestrune-window-bench TREE [TREE...] [--rounds N]
//
// For each tree: one untimed run of each (warm cache, and the two outputs compared), then N
// rounds (default 7) of both, the one going first alternating. Outputs are written in a
// temporary folder, removed at the end. Prints median wall and CPU times and the ratio
// window / engine, whose target is at most 1.15.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "listing/listing_run.h"
#include "ui/qt/application.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"

namespace {

constexpr double kTarget = 1.15;

// The engine's host with nothing behind it: no buttons, no boxes, no dispatching.
class QuietHost : public kestrune::ListingHost {
 public:
  void SetStartEnabled(bool) override {}
  void SetAbortEnabled(bool) override {}
  void ShowErrorBox(const std::string& text) override { Complain(text); }
  void ShowMessage(const std::string& text) override { Complain(text); }
  void ProcessMessages() override {}

 private:
  static void Complain(const std::string& text) {
    std::fprintf(stderr, "kestrune-window-bench: %s\n", text.c_str());
  }
};

struct Sample {
  double Wall = 0;
  double Cpu = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Run>
Sample Time(const std::string& output, Run run) {
  std::remove(output.c_str());
  sync();
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  run();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  return {wall.count(), CpuSeconds() - cpuBefore};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Measure(const std::string& tree, const std::string& outDir, int rounds) {
  const std::string engineOut = outDir + "/engine.txt";
  const std::string windowOut = outDir + "/window.txt";

  QuietHost host;
  kestrune::ListingRun engine(host, 128);
  kestrune::ControlValues controls;  // the window's defaults: tree view, file names, ">"
  controls.StartDir = tree;
  controls.MaxLevel = "255";
  controls.FilePrefix = ">";
  controls.ResultFile = engineOut;

  kestrune::TFormMain window({tree});
  window.EditResultFile->setText(QString::fromStdString(windowOut));
  window.show();
  QApplication::processEvents();

  const auto runEngine = [&] {
    return Time(engineOut, [&] { engine.ButtonStartClick(controls); });
  };
  const auto runWindow = [&] { return Time(windowOut, [&] { window.ButtonStart->click(); }); };

  runEngine();
  runWindow();
  const std::string listing = Content(engineOut);
  if (listing.empty() || listing != Content(windowOut)) {
    std::fprintf(stderr, "kestrune-window-bench: the two listings of %s differ\n", tree.c_str());
    return false;
  }

  std::vector<double> engineWall, engineCpu, windowWall, windowCpu;
  for (int round = 0; round < rounds; ++round) {
    Sample e, w;
    if (round % 2 == 0) {
      e = runEngine();
      w = runWindow();
    } else {
      w = runWindow();
      e = runEngine();
    }
    engineWall.push_back(e.Wall);
    engineCpu.push_back(e.Cpu);
    windowWall.push_back(w.Wall);
    windowCpu.push_back(w.Cpu);
    std::fputc('.', stderr);
  }
  std::fputc('\n', stderr);

  const double ratio = Median(windowWall) / Median(engineWall);
  std::printf("%s (%zu bytes of listing, %d rounds)\n", tree.c_str(), listing.size(), rounds);
  std::printf("  %-36s %8.3f s wall %8.3f s CPU\n", "engine alone (128-byte buffer)",
              Median(engineWall), Median(engineCpu));
  std::printf("  %-36s %8.3f s wall %8.3f s CPU\n", "window, offscreen", Median(windowWall),
              Median(windowCpu));
  std::printf("  window / engine: %.3fx wall, %.3fx CPU (target <= %.2f: %s)\n", ratio,
              Median(windowCpu) / Median(engineCpu), kTarget, ratio <= kTarget ? "met" : "MISSED");
  std::fflush(stdout);
  return true;
}

constexpr const char* kUsage = "usage: kestrune-window-bench TREE [TREE...] [--rounds N]\n";

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A fresh folder for the outputs, under the system's temporary folder.
std::string MakeOutputFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestrune-window-bench-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (argument.starts_with("-") || !IsFolder(argument)) {
      std::fprintf(stderr, "kestrune-window-bench: not a folder: %s\n%s", argument.c_str(), kUsage);
      return 2;
    } else {
      trees.push_back(argument);
    }
  }
  if (trees.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string outDir = MakeOutputFolder();
  if (outDir.empty()) {
    std::fprintf(stderr, "kestrune-window-bench: cannot make a temporary folder\n");
    return 1;
  }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kestrune::SetUpApplication();
  bool ok = true;
  for (const std::string& tree : trees) ok = Measure(tree, outDir, rounds) && ok;
  std::remove((outDir + "/engine.txt").c_str());
  std::remove((outDir + "/window.txt").c_str());
  rmdir(outDir.c_str());
  return ok ? 0 : 1;
}
