/*
 * Builds the --help text and turns the arguments into a CommandLine, using getopt_long.
 * ParseCommandLine wraps the arguments in GetoptArguments, takes one element at a time and hands
 * each option to Apply, which sets fields itself or passes on to ApplySelection, ApplyDetail or
 * ApplyLineOption. Options and operands may be mixed, and elements that getopt_long refuses go to
 * Refusal for their message. Helpers report a mistake as a returned text, of which the first ends
 * up in CommandLine::Error; nothing is printed here. getopt_long keeps its position in global
 * variables, so two parses can't run at the same time.
 */
#include "app/cli_options.h"

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli_help.h"
#include "listing/glob.h"
#include "listing/start_values.h"
#include "platform/code_page.h"
#include "platform/translation.h"

namespace kestrune {
namespace {

// The options that choose what is listed, a block of --help of their own.
std::string SelectionUsage() {
  // The leading "\n" sets this block off from the options before it. Being a std::string, it also
  // makes each + after it join strings.
  return std::string("\n") +
         _("Choosing entries (by default everything is listed; folders that the program\n"
           "does not enter are not opened):\n") +
         _("  -I, --exclude=GLOB\n"
           "                     leave out entries whose name matches GLOB, and do not\n"
           "                     enter such folders; may be repeated\n") +
         _("  -P, --include=GLOB\n"
           "                     list only the files whose name matches one of the GLOBs;\n"
           "                     folders are listed as ever; may be repeated\n") +
         _("                     GLOB: * - any characters, ? - one character, [...] and\n"
           "                     [!...] - a character of a set and not of it, \\ - the\n"
           "                     next character as it is. A GLOB with \"/\" matches the\n"
           "                     entry's path below FOLDER instead of its name\n"
           "                     (\"src/*.c\"); ** in it is any number of folders\n"
           "                     (\"**/test/*\"); \"a|b\" is either, as in tree (\"\\|\" is\n"
           "                     the character \"|\" itself)\n") +
         _("      --ignore-case  the patterns of -I and -P regardless of case\n") +
         _("      --prune        leave out a folder below which (within DEPTH) no file is\n"
           "                     listed. As an entry's line depends on whether anything\n"
           "                     is listed after it, each folder is read below it first,\n"
           "                     up to its first file listed: memory holds only one open\n"
           "                     folder more per level, but parts of the tree are read\n"
           "                     twice\n") +
         _("      --gitignore    leave out what git leaves out of its untracked files: by\n"
           "                     the .gitignore files from the top of the repository\n"
           "                     down, $GIT_DIR/info/exclude and the user's\n"
           "                     core.excludesFile (else $XDG_CONFIG_HOME/git/ignore);\n"
           "                     the .git folder too; outside a repository, by the\n"
           "                     .gitignore files from FOLDER down\n") +
         _(kSystemHelp.Selection) +
         _("      --filelimit=N  list a folder of more than N entries (after the choice)\n"
           "                     but do not enter it; the entries of such a folder are\n"
           "                     read into memory, up to N of them\n");
}

}  // namespace

namespace {

// The lines of --help on the order of the entries and on what a line tells of them.
std::string DetailsUsage() {
  // Opens with continuation lines of --sort, so CliUsage has to place this right after that
  // option's description. The default date format shown is read from a fresh DetailOptions and so
  // follows that structure's own default.
  return std::string(_("                     Other orders: version - by name, numbers by value\n"
                       "                     (file2 before file10), size - largest first, mtime -\n"
                       "                     newest first, extension - by what follows the last\n"
                       "                     dot, then by name\n")) +
         _("  -r, --reverse      the order backwards\n") +
         _("      --dirsfirst    folders before files (in any order)\n") +
         _("      --filesfirst   files before folders\n") +
         _("  -s, --size         the size in bytes, in brackets before the name, as tree\n") +
         _("      --human        the size in units of 1024: 4.0K, 3.0M (as tree -h)\n") +
         _("      --si           the size in units of 1000: 4.1k, 3.5M\n") +
         _("      --du           a folder's size is the sum of the sizes of all listed\n"
           "                     below it, written in its place once known; to a pipe\n") +
         _(kSystemHelp.TotalsHeldBack) +
         _("  -D, --date         the date of the last modification, in the same brackets\n") +
         Format(_("      --timefmt=FORMAT  the date's format, as strftime takes it (default\n"
                  "                     %s)\n"),
                {DetailOptions().TimeFormat}) +
         _("  -F, --classify     a mark after the name:") + _(kSystemHelp.ClassifyMarks) +
         _("      --report       a last line: the numbers of folders and files, and the\n"
           "                     files' size when sizes are shown\n");
}

}  // namespace

// Joins the translated pieces in the order in which they are displayed. Some neighbouring pieces
// form one sentence, such as "as those of the" and kSystemHelp.PlainText, so nothing can be put
// between them. Texts with %s go through Format, and the rest are appended as they are.
std::string CliUsage() {
  // The numbers come from the constants that the program itself works with, so the help follows a
  // change of them: kMaxJobs is also the bound in Apply, and kDefaultMaxLevel the depth that Main
  // fills in.
  const std::string deepest = std::to_string(kDeepestLevel);
  const std::string depth = std::to_string(kDefaultMaxLevel);
  const std::string jobs = std::to_string(kDefaultJobs);
  const std::string maxJobs = std::to_string(kMaxJobs);
  return std::string(_("Usage: kestrune-cli [OPTION]... [FOLDER [DEPTH]]\n")) +
         Format(_("Write the tree of folders under FOLDER (the current folder by default) to a\n"
                  "text file, DEPTH levels deep (an integer 1..%s, %s by default).\n"),
                {deepest, depth}) +
         "\n" +
         Format(_("  -o, --output=FILE  the result file (default %s);\n"
                  "                     \"-\" or an empty name: standard output\n"),
                {kDefaultResultFile}) +
         _("      --flat         a flat list of full paths instead of the tree\n") +
         _("      --files-only   for the flat list only: the lines of files alone,\n"
           "                     without the header line\n") +
         _("      --no-files     list folders only\n") +
         Format(
             _("      --prefix=TEXT  text before the names of files in the tree (default \"%s\";\n"
               "                     may be empty)\n"),
             {kDefaultFilePrefix}) +
         _("      --dirs-upper   folder names in capital letters\n") +
         _("      --files-lower  file names in small letters\n") +
         _("      --dos          entry lines in DOS code page 866 instead of Windows 1251\n") +
         _("      --utf8         every line in UTF-8, names as they are (not with --dos)\n") +
         _("      --lf           end lines with LF instead of CR LF\n") +
         _("      --sort=ORDER   the order of the entries in each folder: none - as the\n") +
         _(kSystemHelp.NameOrder) +
         _("                     for sorting, a folder's entries are read into memory whole,\n"
           "                     and memory grows with the largest folder\n") +
         DetailsUsage() + LineChoicesUsage() +
         Format(_("  -j, --jobs=N       read up to N folders at once (a decimal number 1..%s,\n"
                  "                     %s by default); 1 - one at a time, without threads. The\n"
                  "                     threads read ahead the folders that the program enters\n"
                  "                     next; the listing is the same\n"),
                {maxJobs, jobs}) +
         _("  -h, --help         display this help and exit\n") +
         _("      --version      output version information and exit\n") + SelectionUsage() + "\n" +
         _("By default lines are 8-bit text in Windows 1251 ending in CR LF, as those of the\n") +
         _(kSystemHelp.PlainText) + "\n" + _(kSystemHelp.Terminal) + "\n" +
         _("The first Ctrl+C interrupts the listing: the program enters no further folder,\n"
           "but finishes the entries of the folders already open.\n") +
         "\n" +
         _("Exit status:\n"
           "  0    the listing was written\n"
           "  1    a write error or no memory left (what was written stays in the file);\n"
           "       a folder not read for want of system resources (its contents are\n"
           "       missing from the listing)\n"
           "  2    wrong usage or depth; FOLDER cannot be opened; the result file cannot\n"
           "       be opened for writing\n") +
         _(kSystemHelp.Interrupted) + _(kSystemHelp.ReaderGone);
}

namespace {

// getopt_long's codes of the options: the letter of those that have one.
enum OptionCode : int {
  // Codes that are letters have to match kShortOptions, since getopt_long returns the same code
  // for "-o" and "--output".
  kOutput = 'o',
  kHelp = 'h',
  // Codes from 256 up lie beyond the one-byte characters, so they can't meet a letter, and
  // OptionName tells by this bound whether a short form exists.
  kFlat = 256,
  kFilesOnly,
  kNoFiles,
  kPrefix,
  kDirsUpper,
  kFilesLower,
  kDos,
  kUtf8,
  kLf,
  kSort,
  kVersion,
  // What a line tells: applied by ApplyLineOption.
  kStyle,
  kColor,
  kEscape,
  kFormat,
  kBase,
  kNull = '0',
  kJobs = 'j',
  // Entry selection.
  kExclude = 'I',
  kInclude = 'P',
  kOneFileSystem = 'x',
  kFollow = 'l',
  kIgnoreCase = 512,
  kPrune,
  kGitIgnore,
  kNoHidden,
  kFileLimit,
  // What a line tells, and the order of the entries.
  kSize = 's',
  kDate = 'D',
  kClassify = 'F',
  kReverse = 'r',
  // Without an explicit number this would be one more than 'r', which is 's', the code of kSize,
  // and the switch in Apply would have two equal cases. The runs from 256, 300 and 512 must stay
  // apart as options are added.
  kHuman = 300,
  kSi,
  kDu,
  kTimeFormat,
  kReport,
  kDirsFirst,
  kFilesFirst,
};

// The null flag pointer in each row makes getopt_long return the code in the last column. The row
// with a null name ends the table for getopt_long, while the loops over the array reach that row
// too and therefore test o.name. Refusal lists candidates in the order of the rows. --color takes
// its value only when joined by "=": in "--color always" the second word is an operand.
const option kLongOptions[] = {
    {"output", required_argument, nullptr, kOutput},
    {"flat", no_argument, nullptr, kFlat},
    {"files-only", no_argument, nullptr, kFilesOnly},
    {"no-files", no_argument, nullptr, kNoFiles},
    {"prefix", required_argument, nullptr, kPrefix},
    {"dirs-upper", no_argument, nullptr, kDirsUpper},
    {"files-lower", no_argument, nullptr, kFilesLower},
    {"dos", no_argument, nullptr, kDos},
    {"utf8", no_argument, nullptr, kUtf8},
    {"lf", no_argument, nullptr, kLf},
    {"sort", required_argument, nullptr, kSort},
    {"style", required_argument, nullptr, kStyle},
    {"color", optional_argument, nullptr, kColor},
    {"escape", no_argument, nullptr, kEscape},
    {"null", no_argument, nullptr, kNull},
    {"format", required_argument, nullptr, kFormat},
    {"base", required_argument, nullptr, kBase},
    {"jobs", required_argument, nullptr, kJobs},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    // Entry selection.
    {"exclude", required_argument, nullptr, kExclude},
    {"include", required_argument, nullptr, kInclude},
    {"ignore-case", no_argument, nullptr, kIgnoreCase},
    {"prune", no_argument, nullptr, kPrune},
    {"gitignore", no_argument, nullptr, kGitIgnore},
    {"no-hidden", no_argument, nullptr, kNoHidden},
    {"one-file-system", no_argument, nullptr, kOneFileSystem},
    {"follow", no_argument, nullptr, kFollow},
    {"filelimit", required_argument, nullptr, kFileLimit},
    // What a line tells, and the order of the entries.
    {"size", no_argument, nullptr, kSize},
    {"human", no_argument, nullptr, kHuman},
    {"si", no_argument, nullptr, kSi},
    {"du", no_argument, nullptr, kDu},
    {"date", no_argument, nullptr, kDate},
    {"timefmt", required_argument, nullptr, kTimeFormat},
    {"classify", no_argument, nullptr, kClassify},
    {"report", no_argument, nullptr, kReport},
    {"reverse", no_argument, nullptr, kReverse},
    {"dirsfirst", no_argument, nullptr, kDirsFirst},
    {"filesfirst", no_argument, nullptr, kFilesFirst},
    {nullptr, 0, nullptr, 0},
};

// "-": operands come back in their place among the options (code 1); ":": a missing value
// comes back as ":", and getopt_long prints nothing.
constexpr const char* kShortOptions = "-:ho:j:I:P:xlsDFr0";

// An argument in a message, as the text rules of a listing show it.
std::string Quoted(std::string_view text) {
  return "\"" + NameForMessage(text) + "\"";
}

// The value of a text of decimal digits alone (no sign, no blank, no other base), up to
// `limit`; nothing for any other text or a greater value.
std::optional<unsigned> PlainDecimal(std::string_view text, unsigned limit) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps value at or below limit before the next multiplication, so a
    // long run of digits is refused early and can't wrap round, as long as ten times the limit
    // fits unsigned. With a limit of 20, "25" becomes 2, then 25, and is refused; "007" gives 7.
    if (value > limit) return std::nullopt;
  }
  return value;
}

// "--name" of the long option with `code`, or "-c" when it has a letter and was given so.
std::string OptionName(int code, bool givenLong) {
  if (!givenLong && code < 256) return std::string("-") + static_cast<char>(code);
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return "?";
}

bool TakesValue(int code) {
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return o.has_arg != no_argument;
  }
  // An unknown code counts as taking a value, so that a ":" answer still reads as a missing one.
  return true;
}

// What is wrong with the option in `argument` that getopt_long refused with `code` ("?" or
// ":") and `refused` (its optopt).
std::string Refusal(int code, int refused, std::string_view argument) {
  const bool givenLong = argument.starts_with("--");
  // Some getopt_long (BSD's, on Windows) also answer ":" for a value given to an option
  // that takes none.
  if (code == ':' && TakesValue(refused))
    return Format(_("option %s requires an argument"), {Quoted(OptionName(refused, givenLong))});
  if (!givenLong)
    return Format(_("unrecognized option %s"),
                  {Quoted(std::string("-") + static_cast<char>(refused))});
  // getopt_long sets optopt to the option's code when "--flat=1" gives a value to an option
  // without one, and to 0 when the name is unknown or ambiguous.
  if (refused != 0) {
    return Format(_("option %s doesn't allow an argument"), {Quoted(OptionName(refused, true))});
  }
  // For "--nope=x" the "=" is at 6, so 4 characters are taken: "nope". Without "=" find gives
  // npos, and npos - 2 is still far beyond the end, so substr takes all that follows "--".
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::string fitting;
  int count = 0;
  // getopt_long accepts a shortened name only when it fits one option. "--di" fits two rows, so
  // fitting becomes "--dirs-upper, --dirsfirst" and count 2; when no row fits, the name is simply
  // unknown.
  for (const option& o : kLongOptions) {
    if (o.name == nullptr || !std::string_view(o.name).starts_with(name)) continue;
    fitting += std::string(count++ == 0 ? "" : ", ") + "--" + o.name;
  }
  if (count > 1) return Format(_("option %s is ambiguous (%s)"), {Quoted(argument), fitting});
  return Format(_("unrecognized option %s"), {Quoted(argument)});
}

// The patterns of one -I or -P: "a|b" is either, as tree reads it; "\\|" is a "|" itself.
std::vector<std::string> Alternatives(const std::string& value) {
  // Starts with one empty pattern, so the result is never empty: an empty value gives one empty
  // pattern, and "a|" gives "a" and an empty one.
  std::vector<std::string> patterns(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The backslash stays in the pattern with the character after it, for the glob to read, and i
    // moves past both: "a\|b|c" gives "a\|b" and "c". A backslash at the very end has no partner;
    // the last branch copies it and leaves it to Glob::Parse.
    if (value[i] == '\\' && i + 1 < value.size()) {
      patterns.back() += value.substr(i++, 2);
    } else if (value[i] == '|') {
      patterns.emplace_back();
    } else {
      patterns.back() += value[i];
    }
  }
  return patterns;
}

// Applies the option of entry selection `code` with `value` to `filter`; what is wrong with
// it, or nothing.
std::string ApplySelection(EntryFilter& filter, int code, const std::string& value) {
  switch (code) {
    case kExclude:
    case kInclude:
      for (const std::string& pattern : Alternatives(value)) {
        // Parsing here is only a check and its result is dropped: the filter stores the pattern's
        // text. Alternatives ahead of a bad one are already stored by then, but the returned text
        // keeps Main from starting a run.
        if (!Glob::Parse(pattern)) {
          return Format(_("invalid pattern %s: a bracket [ left open or a \\ at its end"),
                        {Quoted(pattern)});
        }
        (code == kExclude ? filter.Exclude : filter.Include).push_back(pattern);
      }
      break;
    case kIgnoreCase:
      filter.IgnoreCase = true;
      break;
    case kPrune:
      filter.Prune = true;
      break;
    case kGitIgnore:
      filter.GitIgnore = true;
      break;
    case kNoHidden:
      filter.NoHidden = true;
      break;
    case kOneFileSystem:
      filter.OneFileSystem = true;
      break;
    case kFollow:
      filter.Follow = true;
      break;
    case kFileLimit: {
      // At most 18 digits keep the number below 10^18, which fits 64 bits, so the loop below needs
      // no overflow test. Leading zeros count towards the 18, and "0" is accepted.
      const bool digits = !value.empty() && value.size() <= 18 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) {
        return Format(_("the number of entries of --filelimit must be a decimal number: %s"),
                      {Quoted(value)});
      }
      std::uint64_t limit = 0;
      for (const char c : value) limit = limit * 10 + static_cast<std::uint64_t>(c - '0');
      filter.FileLimit = limit;
      break;
    }
  }
  return {};
}

// The sort key that --sort names `name`.
std::optional<SortKey> SortKeyNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, SortKey> kKeys[] = {
      {"none", SortKey::None}, {"name", SortKey::Name},      {"version", SortKey::Version},
      {"size", SortKey::Size}, {"mtime", SortKey::Modified}, {"extension", SortKey::Extension},
  };
  for (const auto& [keyName, key] : kKeys) {
    if (keyName == name) return key;
  }
  return std::nullopt;
}

// Applies an option of what a line tells or of the order; what is wrong with it, or nothing.
std::string ApplyDetail(ControlValues& controls, int code, const std::string& value) {
  DetailOptions& details = controls.Details;
  switch (code) {
    case kHuman:
    case kSi: {
      const SizeUnits units = code == kHuman ? SizeUnits::Binary : SizeUnits::Decimal;
      // Compared before the units are overwritten. Bytes stands for no choice yet, so "--human
      // --human" passes, while "--human --si" finds Binary where Decimal is wanted and clashes.
      const bool clash = details.Units != SizeUnits::Bytes && details.Units != units;
      details.Units = units;
      details.Size = true;
      if (clash) return _("options \"--human\" and \"--si\" are mutually exclusive");
      break;
    }
    case kSize:
      details.Size = true;
      break;
    case kDu:
      details.Size = details.FolderTotals = true;
      break;
    case kTimeFormat:
      details.TimeFormat = value;
      // A format asks for the date by itself, so --timefmt works without -D.
      details.Date = true;
      break;
    case kDate:
      details.Date = true;
      break;
    case kClassify:
      details.Classify = true;
      break;
    case kReport:
      details.Report = true;
      break;
    case kReverse:
      controls.Sort.Reverse = true;
      break;
    case kDirsFirst:
    case kFilesFirst: {
      const Grouping groups = code == kDirsFirst ? Grouping::FoldersFirst : Grouping::FilesFirst;
      const bool clash = controls.Sort.Groups != Grouping::Mixed && controls.Sort.Groups != groups;
      controls.Sort.Groups = groups;
      if (clash) return _("options \"--dirsfirst\" and \"--filesfirst\" are mutually exclusive");
      break;
    }
  }
  return {};
}

// Applies the option `code` with `value` to `line`; what is wrong with it, or nothing.
std::string Apply(CommandLine& line, int code, const std::string& value) {
  ControlValues& controls = line.Controls;
  // There is no default branch: a code without a case would leave the switch and return "nothing
  // wrong", and the option would be ignored. A new OptionCode therefore needs a case here as well
  // as in the function it is passed to.
  switch (code) {
    case kExclude:
    case kInclude:
    case kIgnoreCase:
    case kPrune:
    case kGitIgnore:
    case kNoHidden:
    case kOneFileSystem:
    case kFollow:
    case kFileLimit:
      return ApplySelection(controls.Filter, code, value);
    case kOutput:
      // An empty ResultFile means standard output; a file really named "-" can still be given as
      // "./-".
      controls.ResultFile = value == "-" ? std::string() : value;
      break;
    case kFlat:
      controls.View = ResultView::Flat;
      break;
    case kFilesOnly:
      controls.FilesOnly = true;
      break;
    case kNoFiles:
      controls.FileNames = false;
      break;
    case kPrefix:
      controls.FilePrefix = value;
      line.Lines.PrefixGiven = true;
      break;
    case kDirsUpper:
      controls.DirsUpper = true;
      break;
    case kFilesLower:
      controls.FilesLower = true;
      break;
    case kDos:
    case kUtf8: {
      const TextEncoding encoding = code == kDos ? TextEncoding::Dos866 : TextEncoding::Utf8;
      // Windows1251 doubles as the mark of no choice, as no option names it. The test comes before
      // the assignment, so "--dos --utf8" clashes and "--dos --dos" doesn't.
      const bool clash =
          controls.Encoding != TextEncoding::Windows1251 && controls.Encoding != encoding;
      controls.Encoding = encoding;
      if (clash) return _("options \"--dos\" and \"--utf8\" are mutually exclusive");
      break;
    }
    case kLf:
      controls.LfLineEnds = true;
      break;
    case kSort: {
      const std::optional<SortKey> key = SortKeyNamed(value);
      if (!key) {
        return Format(_("invalid order %s: use name, version, size, mtime, extension or none"),
                      {Quoted(value)});
      }
      controls.Sort.Key = *key;
      break;
    }
    case kJobs: {
      const std::optional<unsigned> jobs = PlainDecimal(value, kMaxJobs);
      // PlainDecimal bounds the number from above only and lets 0 through, so the lower bound is
      // tested here.
      if (!jobs || *jobs < 1) {
        return Format(_("the number of folders read at once must be a decimal number from 1 "
                        "to %s: %s"),
                      {std::to_string(kMaxJobs), Quoted(value)});
      }
      line.Jobs = *jobs;
      break;
    }
    case kSize:
    case kHuman:
    case kSi:
    case kDu:
    case kDate:
    case kTimeFormat:
    case kClassify:
    case kReport:
    case kReverse:
    case kDirsFirst:
    case kFilesFirst:
      return ApplyDetail(controls, code, value);
    case kHelp:
      line.ShowHelp = true;
      break;
    case kVersion:
      line.ShowVersion = true;
      break;
    case kStyle:
    case kColor:
    case kEscape:
    case kFormat:
    case kBase:
    case kNull:
      // ApplyLineOption goes by long names, so the code is turned back into one and its "--" cut
      // off: kNull gives "--null" and then "null", even when the user wrote -0.
      return ApplyLineOption(OptionName(code, true).substr(2), value, controls, line.Lines);
  }
  return {};
}

// A negative depth such as "-1" is an operand, which getopt_long would take for options.
// "-0" alone is the option -0 (no depth limit is 0).
bool IsNegativeNumber(const std::string& argument) {
  if (argument == "-0") return false;
  return argument.size() >= 2 && argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9';
}

// The arguments as getopt_long reads them, after the program's name: each negative number
// stands there as an empty text, which it takes for an operand (or an option's value);
// Original() gives back what the user wrote.
class GetoptArguments {
 public:
  explicit GetoptArguments(const std::vector<std::string>& arguments) : m_arguments(arguments) {
    // The pointers taken below lead into these strings, and a short string usually keeps its
    // characters inside the object. Growing the vector would move the strings and leave the
    // pointers dangling, so all the room is reserved first.
    m_texts.reserve(arguments.size());
    m_pointers.push_back(const_cast<char*>("kestrune-cli"));
    for (const std::string& argument : arguments) {
      // An empty text doesn't begin with "-", so getopt_long can't take it for options. For "-o
      // -5" it hands out the empty text as the value of -o, and Original() turns that back into
      // "-5".
      m_texts.push_back(IsNegativeNumber(argument) ? std::string() : argument);
      m_pointers.push_back(m_texts.back().data());
    }
    m_pointers.push_back(nullptr);
  }

  /// argc and argv, the program's name first.
  int Argc() const { return static_cast<int>(m_pointers.size()) - 1; }
  char** Argv() { return m_pointers.data(); }
  /// The argument at `index` (1 for the first after the program's name) as written.
  const std::string& At(int index) const { return m_arguments[index - 1]; }
  /// What the user wrote for a text that getopt_long handed out: a whole argument, or the
  /// part of one after "=" or after a short option's letter.
  std::string Original(const char* text) const {
    // Compared by address and not by content, since all negative numbers look the same here, an
    // empty text each. A pointer into the middle of an argument, as for "--sort=name" or "-ofile",
    // matches no start, and the text it leads to is the value itself.
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
      if (text == m_texts[i].data()) return m_arguments[i];
    }
    return text;
  }

 private:
  // Only a reference: the caller's vector has to outlive this object.
  const std::vector<std::string>& m_arguments;
  std::vector<std::string> m_texts;
  // Points into m_texts, so a copy of this object would still lead to the texts of the first.
  std::vector<char*> m_pointers;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Set before parsing, so that an empty ResultFile afterwards can only come from the user's own
  // -o.
  line.Controls.ResultFile = kDefaultResultFile;
  line.Controls.FilePrefix = kDefaultFilePrefix;
  GetoptArguments getopt(arguments);
  std::vector<std::string> operands;

  optind = 0;  // a fresh start, for every parse
  opterr = 0;
  for (;;) {
    // Read before the call, which moves optind on. After the reset optind is 0, though the first
    // argument is number 1. In a group such as "-xq" optind stays until the last letter is read,
    // so Refusal gets the whole argument.
    const int element = optind == 0 ? 1 : optind;  // the argument that getopt_long reads
    const int code =
        getopt_long(getopt.Argc(), getopt.Argv(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    // Reading goes on after a mistake, which only the first names: --help and --version
    // answer whatever else the line holds.
    std::string error;
    // optarg is null for an option without a value, and Apply then gets an empty text; for --color
    // that is how the bare option is told.
    const std::string value = optarg != nullptr ? getopt.Original(optarg) : std::string();
    if (code == '?' || code == ':') {
      error = Refusal(code, optopt, getopt.At(element));
    } else if (code == 1) {
      operands.push_back(value);
    } else {
      error = Apply(line, code, value);
    }
    if (line.Error.empty()) line.Error = std::move(error);
  }
  // Whatever follows "--".
  for (int i = optind; i < getopt.Argc(); ++i) operands.push_back(getopt.At(i));

  // An empty operand takes no position, so "" followed by "3" makes "3" the folder. Negative
  // numbers have their own text back by now and stay.
  std::erase(operands, std::string());
  if (operands.size() > 2 && line.Error.empty()) {
    line.Error = Format(_("extra operand %s"), {Quoted(operands[2])});
  }
  // Missing operands leave these fields untouched, and Main fills in the current folder and the
  // default depth where they are empty. The depth stays a text: its range isn't checked during
  // parsing.
  if (!operands.empty()) line.Controls.StartDir = operands[0];
  if (operands.size() >= 2) line.Controls.MaxLevel = operands[1];
  return line;
}

}  // namespace kestrune
