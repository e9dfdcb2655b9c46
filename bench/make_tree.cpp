// kestrune-make-tree: builds a synthetic folder tree for the benchmarks.
//
//   kestrune-make-tree FOLDER COUNT [SEED]
//   kestrune-make-tree --wide FOLDER FOLDERS FILES NAME_LENGTH
//
// Creates FOLDER (missing or empty) and fills it with COUNT entries: a tenth of them folders,
// the rest empty files; Latin and Cyrillic names, some hidden, no entry deeper than 12
// levels below FOLDER. The same COUNT and SEED always give the same tree.
// With --wide: FOLDERS folders in FOLDER (0: the files go in FOLDER itself), each with FILES
// empty files whose names are NAME_LENGTH bytes long (at least 8), in no particular order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxEntryDepth = 12;
constexpr std::uint64_t kDefaultSeed = 20261215;

// SplitMix64: small, fast and the same on every compiler (the standard distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// A number in 0..bound-1.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
  /// A number in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double probability) { return Unit() < probability; }

 private:
  std::uint64_t m_state;
};

struct Folder {
  std::uint32_t Parent = 0;
  int Depth = 0;
  std::vector<std::uint32_t> Subfolders;
  std::uint32_t Files = 0;
};

struct Counts {
  std::uint64_t Folders = 0;
  std::uint64_t Files = 0;
  std::uint64_t Hidden = 0;
  std::uint64_t Cyrillic = 0;
  int DeepestEntry = 0;
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One syllable after another, so names look like words rather than noise.
void AppendWord(std::string& out, Random& random, bool cyrillic, bool capital) {
  static constexpr std::u32string_view kLatinConsonants = U"bcdfghklmnprstvz";
  static constexpr std::u32string_view kLatinVowels = U"aeiou";
  static constexpr std::u32string_view kCyrillicConsonants = U"бвгджзклмнпрстфхцчшщ";
  static constexpr std::u32string_view kCyrillicVowels = U"аеёиоуыэюя";
  const std::u32string_view consonants = cyrillic ? kCyrillicConsonants : kLatinConsonants;
  const std::u32string_view vowels = cyrillic ? kCyrillicVowels : kLatinVowels;
  const auto syllables = 1 + random.Below(4);
  for (std::uint64_t s = 0; s < syllables; ++s) {
    char32_t first = consonants[random.Below(consonants.size())];
    if (s == 0 && capital) first -= 0x20;  // both alphabets keep their capitals 0x20 lower
    AppendUtf8(out, first);
    AppendUtf8(out, vowels[random.Below(vowels.size())]);
    if (random.Chance(0.3)) AppendUtf8(out, consonants[random.Below(consonants.size())]);
  }
}

void AppendBase36(std::string& out, std::uint64_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 36).ptr;
  out.append(digits, end);
}

// A name unique within the whole tree: the words are random, `id` makes it unique.
std::string MakeName(Random& random, std::uint64_t id, bool isFile, Counts& counts) {
  static constexpr std::string_view kExtensions[] = {
      ".txt", ".cpp", ".h", ".jpg", ".png", ".pdf", ".docx", ".md", ".json", ".log", ".tar.gz", ""};
  static constexpr char kSeparators[] = {'_', '-', ' ', '.'};
  std::string name;
  if (random.Chance(0.04)) {
    name.push_back('.');
    ++counts.Hidden;
  }
  const bool cyrillic = random.Chance(0.3);
  if (cyrillic) ++counts.Cyrillic;
  const auto words = 1 + random.Below(3);
  for (std::uint64_t w = 0; w < words; ++w) {
    if (w > 0) name.push_back(kSeparators[random.Below(3)]);
    AppendWord(name, random, cyrillic, random.Chance(0.4));
  }
  name.push_back(kSeparators[random.Below(4)]);
  AppendBase36(name, id);
  if (isFile) name += kExtensions[random.Below(std::size(kExtensions))];
  return name;
}

// The shape of the tree: which folder holds which subfolders and how many files.
std::vector<Folder> PlanTree(std::uint64_t folderCount, std::uint64_t fileCount, Random& random) {
  std::vector<Folder> folders(folderCount + 1);  // 0 is the top folder
  for (std::uint32_t i = 1; i < folders.size(); ++i) {
    // A parent among the folders made so far, giving up on ones too deep to hold a folder
    // whose files stay within the depth limit.
    std::uint32_t parent = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const auto candidate = static_cast<std::uint32_t>(random.Below(i));
      if (folders[candidate].Depth + 2 <= kMaxEntryDepth) {
        parent = candidate;
        break;
      }
    }
    folders[i].Parent = parent;
    folders[i].Depth = folders[parent].Depth + 1;
    folders[parent].Subfolders.push_back(i);
  }
  // Files lean towards the folders made first, so a few folders are large and most are
  // small, as on a real disk.
  for (std::uint64_t f = 0; f < fileCount; ++f) {
    const double u = random.Unit();
    folders[static_cast<std::size_t>(u * u * static_cast<double>(folders.size()))].Files++;
  }
  return folders;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "kestrune-make-tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void Populate(int fd, const std::vector<Folder>& folders, std::uint32_t index, Random& random,
              std::uint64_t& nextId, Counts& counts) {
  const Folder& folder = folders[index];
  if (folder.Files > 0) counts.DeepestEntry = std::max(counts.DeepestEntry, folder.Depth + 1);
  for (std::uint32_t f = 0; f < folder.Files; ++f) {
    const std::string name = MakeName(random, nextId++, true, counts);
    const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) Fail(name);
    close(file);
    ++counts.Files;
  }
  for (const std::uint32_t sub : folder.Subfolders) {
    const std::string name = MakeName(random, nextId++, false, counts);
    if (mkdirat(fd, name.c_str(), 0755) != 0) Fail(name);
    ++counts.Folders;
    counts.DeepestEntry = std::max(counts.DeepestEntry, folders[sub].Depth);
    const int subFd = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (subFd < 0) Fail(name);
    Populate(subFd, folders, sub, random, nextId, counts);
    close(subFd);
  }
}

bool ParseNumber(const char* text, std::uint64_t& value) {
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc{} && result.ptr == end;
}

bool IsEmptyFolder(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(folder);
  return empty;
}

// Files with names of `length` bytes in the folder `fd`, numbered from `first`.
void MakeFiles(int fd, std::uint64_t files, std::uint64_t length, std::uint64_t first,
               Random& random) {
  for (std::uint64_t f = 0; f < files; ++f) {
    std::string name;
    AppendBase36(name, first + f);
    name.push_back('-');
    while (name.size() < length) name.push_back(static_cast<char>('a' + random.Below(26)));
    const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) Fail(name);
    close(file);
  }
}

int MakeWide(int argc, char** argv) {
  std::uint64_t folders = 0;
  std::uint64_t files = 0;
  std::uint64_t length = 0;
  if (argc != 6 || !ParseNumber(argv[3], folders) || !ParseNumber(argv[4], files) ||
      !ParseNumber(argv[5], length) || length < 8 || length > 255) {
    std::fprintf(stderr,
                 "usage: kestrune-make-tree --wide FOLDER FOLDERS FILES NAME_LENGTH (8..255)\n");
    return 2;
  }
  const std::string top = argv[2];
  if (mkdir(top.c_str(), 0755) != 0 && errno != EEXIST) Fail(top);
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) Fail(top);
  Random random(kDefaultSeed);
  if (folders == 0) MakeFiles(topFd, files, length, 0, random);
  for (std::uint64_t d = 0; d < folders; ++d) {
    const std::string name = "folder-" + std::to_string(d);
    if (mkdirat(topFd, name.c_str(), 0755) != 0) Fail(name);
    const int fd = openat(topFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(name);
    MakeFiles(fd, files, length, d * files, random);
    close(fd);
  }
  close(topFd);
  std::printf("%s: %llu folders of %llu files, names of %llu bytes\n", top.c_str(),
              static_cast<unsigned long long>(folders), static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(length));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--wide") == 0) return MakeWide(argc, argv);
  std::uint64_t count = 0;
  std::uint64_t seed = kDefaultSeed;
  if (argc < 3 || argc > 4 || !ParseNumber(argv[2], count) || count < 10 ||
      (argc == 4 && !ParseNumber(argv[3], seed))) {
    std::fprintf(stderr, "usage: kestrune-make-tree FOLDER COUNT [SEED]  (COUNT >= 10)\n");
    return 2;
  }
  const std::string top = argv[1];
  if (mkdir(top.c_str(), 0755) != 0 && errno != EEXIST) Fail(top);
  if (!IsEmptyFolder(top)) {
    std::fprintf(stderr, "kestrune-make-tree: %s is not an empty folder\n", top.c_str());
    return 1;
  }
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) Fail(top);

  Random random(seed);
  const std::uint64_t folderCount = count / 10;
  const std::vector<Folder> folders = PlanTree(folderCount, count - folderCount, random);
  Counts counts;
  std::uint64_t nextId = 0;
  Populate(topFd, folders, 0, random, nextId, counts);
  close(topFd);
  std::printf(
      "%s: %llu entries, %llu folders, %llu files, %llu hidden, %llu Cyrillic names, "
      "deepest entry at level %d\n",
      top.c_str(), static_cast<unsigned long long>(counts.Folders + counts.Files),
      static_cast<unsigned long long>(counts.Folders),
      static_cast<unsigned long long>(counts.Files), static_cast<unsigned long long>(counts.Hidden),
      static_cast<unsigned long long>(counts.Cyrillic), counts.DeepestEntry);
  return 0;
}
