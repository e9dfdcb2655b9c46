/*
 * Holds the help texts for what differs on Windows: console output, code pages, the Hidden and
 * System attributes, junctions and the temporary folder. The help code picks them up by field name
 * and so needs no test of the system it runs on. A text here may have more or fewer lines than its
 * Linux counterpart, but it has to fit the same place in the joined help.
 */
#include "app/cli_help.h"
#include "platform/translation.h"

namespace kestrune {

// Neighbouring string literals merge into a single text per field, and that whole text is what _
// is given later. The percent signs in "%TEMP%" stay as they are, since DetailsUsage appends
// TotalsHeldBack directly and doesn't use it as a template for Format.
const SystemHelp kSystemHelp = {
    .NameOrder =
        N_("                     file system gives them (default), name - by name, by the\n"
           "                     rules of the user's language;\n"),
    .PlainText = N_("kestrune window; --utf8 and --lf give text in UTF-8 ending in LF.\n"),
    .Terminal = N_("To a console the listing goes out for reading: as text that the console shows\n"
                   "with any code page of its own, names as they are; to a file or a pipe, in the\n"
                   "chosen encoding, byte for byte. Messages and this help go to a file or a\n"
                   "pipe in the console's code page (chcp), without a console in UTF-8.\n"
                   "/? is the same as --help.\n"),
    .ClassifyMarks = N_(" / folder, @ link\n"),
    .TotalsHeldBack =
        N_("                     or a console the listing comes only at the end, held\n"
           "                     back meanwhile in a temporary file as large as itself\n"
           "                     (in the user's temporary folder, %TEMP%)\n"),
    .Interrupted = N_("  130  the listing was interrupted by Ctrl+C\n"),
    .ReaderGone = N_("  141  the reader of standard output closed the pipe\n"),
    .Color = N_("      --color[=WHEN] colour names (by LS_COLORS, when it is set): auto - in a\n"
                "                     console, unless NO_COLOR is set (default), always (also\n"
                "                     --color alone), never\n"),
    .Selection = N_("      --no-hidden    leave out entries with the Hidden or System attribute,\n"
                    "                     and do not enter such folders\n"
                    "  -x, --one-file-system\n"
                    "                     list a folder on another volume but do not enter it\n"
                    "  -l, --follow       enter folders through symbolic links and junctions; a\n"
                    "                     link to a folder already on its own path (a cycle) is\n"
                    "                     listed once, not entered, and named on standard error\n"),
};

}  // namespace kestrune
