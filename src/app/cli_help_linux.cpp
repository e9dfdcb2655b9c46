#include "app/cli_help.h"
#include "platform/translation.h"

namespace kestrune {

const SystemHelp kSystemHelp = {
    .NameOrder =
        N_("                     file system gives them (default), name - by name, as ls\n"
           "                     sorts them, by the rules of the language (LC_COLLATE);\n"),
    .PlainText = N_("kestrune window; --utf8 and --lf give the text usual on Linux.\n"),
    .Terminal =
        N_("To a terminal the listing goes out for reading: in UTF-8 ending in LF, as with\n"
           "--utf8 --lf; to a file or a pipe, in the chosen encoding, byte for byte.\n"),
    .ClassifyMarks = N_(" / folder, @ link, | FIFO,\n"
                        "                     = socket, * a file that may be run\n"),
    .TotalsHeldBack =
        N_("                     or a terminal the listing comes only at the end, held\n"
           "                     back meanwhile in a temporary file as large as itself\n"
           "                     (in $TMPDIR or /tmp)\n"),
    .Interrupted =
        N_("  130  the listing was interrupted by Ctrl+C: the program closes the file with\n"
           "       the lines written and ends by the signal SIGINT itself; likewise on\n"
           "       SIGTERM (143) and SIGHUP (129)\n"),
    .ReaderGone = N_("  141  the reader of standard output closed the pipe (as on SIGPIPE)\n"),
    .Color = N_("      --color[=WHEN] colour names by LS_COLORS as ls does: auto - on a\n"
                "                     terminal, unless NO_COLOR is set (default), always (also\n"
                "                     --color alone), never\n"),
    .Selection =
        N_("      --no-hidden    leave out entries whose name begins with a dot, and do\n"
           "                     not enter such folders\n"
           "  -x, --one-file-system\n"
           "                     list a folder on another device (another file system)\n"
           "                     but do not enter it\n"
           "  -l, --follow       enter folders through symbolic links; a link to a folder\n"
           "                     already on its own path (a cycle) is listed once, not\n"
           "                     entered, and named on standard error\n"),
};

}  // namespace kestrune
