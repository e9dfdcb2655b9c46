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
    .ClassifyMarks =
        " / папка, @ ссылка, | FIFO,\n"
        "                     = сокет, * исполняемый файл\n",
    .TotalsRefused = "                     только в обычный файл, не в канал и не на терминал\n",
    .ReaderGone = "  141  читатель стандартного вывода закрыл канал (как при SIGPIPE)\n",
};

}  // namespace kestrune
