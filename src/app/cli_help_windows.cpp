#include "app/cli_help.h"
#include "platform/translation.h"

namespace kestrune {

const SystemHelp kSystemHelp = {
    .NameOrder =
        N_("                     file system gives them (default), name - by name, by the\n"
           "                     rules of the user's language;\n"),
    .PlainText = N_("kestrune window; --utf8 and --lf give text in UTF-8 ending in LF.\n"),
    .Terminal = N_("To a console the listing goes out for reading: as text that the console shows\n"
                   "with any code page of its own, names as they are; to a file or a pipe, in the\n"
                   "chosen encoding, byte for byte.\n"),
    .Interrupted = N_("  130  the listing was interrupted by Ctrl+C\n"),
    .ReaderGone = N_("  141  the reader of standard output closed the pipe\n"),
    .Color = N_("      --color[=WHEN] colour names (by LS_COLORS, when it is set): auto - in a\n"
                "                     console, unless NO_COLOR is set (default), always (also\n"
                "                     --color alone), never\n"),
};

}  // namespace kestrune
