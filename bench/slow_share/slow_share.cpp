// kestrune-slow-share: a read-only passthrough file system that answers like a slow network
// share, for the benchmarks.
//
//   kestrune-slow-share [--delay=MICROSECONDS] [--stats] FOLDER MOUNTPOINT [FUSE OPTIONS]
//
// Shows FOLDER at MOUNTPOINT, read-only. Every lookup, getattr, opendir and readdir that the
// kernel sends waits MICROSECONDS (default 1000) before it is answered: the round trip to a
// file server. Other requests (open, read, readlink, statfs) are forwarded at once.
//
// Nothing is cached in the kernel: entries and attributes expire at once (every path step
// is looked up again on every access), folder listings are never kept, and READDIRPLUS is
// off, so a program that stats an entry pays for it as it would on a share. Requests are
// served by up to 64 threads (change with -o max_threads=N), so programs that read many
// folders at once really wait in parallel, as a file server would let them.
//
// A readdir waits once per call that the kernel makes, not once per folder: the kernel asks
// for one buffer of entries per call (a page on older kernels; on newer ones as much as the
// reading program's own buffer holds) and ends every folder with a call that returns
// nothing. A share's client does the same with its server: a request per batch of entries,
// and the one that says "no more". The entries come in the order of FOLDER's own readdir.
//
// --stats prints on unmount how many requests of each waiting kind were served.
#define FUSE_USE_VERSION 312

#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "passthrough.h"

namespace {

enum Request { kLookupOrGetattr, kOpendir, kReaddir, kRequestKinds };
constexpr const char* kRequestNames[kRequestKinds] = {"lookup/getattr", "opendir", "readdir"};

struct Settings {
  unsigned Delay = 1000;  // microseconds
  int Stats = 0;
  const char* Folder = nullptr;
};

Settings g_settings;
int g_folderFd = -1;  // FOLDER, opened once; every path is resolved below it
std::atomic<unsigned long> g_served[kRequestKinds];

void Wait(Request request) {
  g_served[request].fetch_add(1, std::memory_order_relaxed);
  if (g_settings.Delay > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(g_settings.Delay));
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->use_ino = 1;
  cfg->kernel_cache = 0;
  conn->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  if (conn->capable & FUSE_CAP_PARALLEL_DIROPS) conn->want |= FUSE_CAP_PARALLEL_DIROPS;
  return nullptr;
}

void Destroy(void*) {
  if (!g_settings.Stats) return;
  for (int i = 0; i < kRequestKinds; ++i) {
    std::fprintf(stderr, "kestrune-slow-share: %-15s %lu\n", kRequestNames[i], g_served[i].load());
  }
}

// The passthrough waits before every request that a share's server would be asked for.
fuse_operations Operations() {
  kestrune::passthrough::Hooks hooks;
  // The high-level library serves both lookup and getattr through getattr.
  hooks.GetAttr = [](const char*) { Wait(kLookupOrGetattr); };
  hooks.OpenDir = [](const char*) { Wait(kOpendir); };
  // Once per call that the kernel makes, not once per folder.
  hooks.ReadDir = [](const char*, off_t) { Wait(kReaddir); };
  fuse_operations operations = kestrune::passthrough::Operations(g_folderFd, hooks);
  operations.init = Init;
  operations.destroy = Destroy;
  return operations;
}

const fuse_opt kOptions[] = {
    {"--delay=%u", offsetof(Settings, Delay), 0},
    {"--stats", offsetof(Settings, Stats), 1},
    FUSE_OPT_END,
};

// The first operand is FOLDER; the rest (the mount point) go on to the FUSE library.
int TakeFolder(void* data, const char* argument, int key, fuse_args*) {
  auto* settings = static_cast<Settings*>(data);
  if (key != FUSE_OPT_KEY_NONOPT || settings->Folder != nullptr) return 1;
  settings->Folder = argument;
  return 0;
}

// fuse_main() of some libfuse versions drops -o max_threads, and the waits must overlap: the
// same steps, with the serving threads set here.
int Serve(fuse_args& args) {
  fuse_cmdline_opts options{};
  if (fuse_parse_cmdline(&args, &options) != 0) return 2;
  if (options.mountpoint == nullptr) {
    std::fprintf(stderr, "kestrune-slow-share: no mount point\n");
    return 2;
  }
  const fuse_operations operations = Operations();
  fuse* fs = fuse_new(&args, &operations, sizeof(operations), nullptr);
  int result = 1;
  if (fs != nullptr && fuse_mount(fs, options.mountpoint) == 0) {
    fuse_session* session = fuse_get_session(fs);
    if (fuse_daemonize(options.foreground) == 0 && fuse_set_signal_handlers(session) == 0) {
      fuse_loop_config* loop = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(loop, options.max_threads);
      fuse_loop_cfg_set_idle_threads(loop, options.max_threads);  // no thread churn
      result = options.singlethread ? fuse_loop(fs) : fuse_loop_mt(fs, loop);
      fuse_loop_cfg_destroy(loop);
      fuse_remove_signal_handlers(session);
    }
    fuse_unmount(fs);
  }
  if (fs != nullptr) fuse_destroy(fs);
  std::free(options.mountpoint);
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &g_settings, kOptions, TakeFolder) != 0) return 2;
  if (g_settings.Folder == nullptr) {
    std::fprintf(stderr,
                 "usage: kestrune-slow-share [--delay=MICROSECONDS] [--stats] FOLDER MOUNTPOINT "
                 "[FUSE OPTIONS]\n");
    return 2;
  }
  g_folderFd = open(g_settings.Folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (g_folderFd < 0) {
    std::perror(g_settings.Folder);
    return 1;
  }
  // No default_permissions: with attributes that never stay fresh, the kernel's own checks
  // would add a getattr of every folder opened and of its parent, where a share's client
  // keeps the access rights it was given. Only the mounting user can enter the mount.
  // Later options win, so the command line can still change the number of threads.
  fuse_opt_insert_arg(&args, 1, "-oro,fsname=kestrune-slow-share");
  fuse_opt_insert_arg(&args, 2, "-omax_threads=64");
  // Sleeps end on time rather than up to 50 us late; the serving threads inherit this.
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int result = Serve(args);
  fuse_opt_free_args(&args);
  return result;
}
