#include "app/cli_help.h"

namespace kestrune {

const SystemHelp kSystemHelp = {
    .NameOrder =
        "                     файловая система (по умолчанию), name - по именам, как\n"
        "                     у ls, по правилам языка (LC_COLLATE); для сортировки\n",
    .PlainText = "окна kestrune; --utf8 и --lf дают текст, привычный для Linux.\n",
    .Terminal =
        "На терминал список выводится для чтения: в UTF-8 с окончанием LF, как с\n"
        "--utf8 --lf; в файл и в канал - в выбранной кодировке, байт в байт.\n",
    .ReaderGone = "  141  читатель стандартного вывода закрыл канал (как при SIGPIPE)\n",
    .Color =
        " раскрашивать имена по LS_COLORS, как ls: auto - на\n"
        "                     терминале, если не задана NO_COLOR (по умолчанию), always\n"
        "                     (так же --color без значения), never\n",
};

}  // namespace kestrune
