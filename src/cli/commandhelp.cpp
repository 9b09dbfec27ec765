#include "cli/commandhelp.h"

#include <unicode/ubrk.h>

using namespace Qt::StringLiterals;

namespace caiji {

namespace {

struct OptionText
{
    QString name;
    QString value;           // empty for a flag
    const char *description; // untranslated
};

const QList<OptionText> &optionTexts()
{
    static const QList<OptionText> texts = {
        {u"workspace"_s, u"DIR"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "the workspace to use instead of the default one")},
        {u"tick-ms"_s, u"N"_s,
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "milliseconds per tick (default 1000); a task ends after 21 ticks without progress")},
        {u"timeout"_s, u"SECONDS"_s,
         QT_TRANSLATE_NOOP("CommandHelp",
                           "give up a transfer after this many seconds without a byte from the "
                           "server (default 30); time spent waiting for a free connection does "
                           "not count")},
        {u"keep-runs"_s, u"N"_s,
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "how many earlier runs' databases each task keeps in data/history (at least 5)")},
        {u"quiet"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp", "print only the summary lines at the end")},
        {u"only-new"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp",
                           "add to each task's database instead of starting a new one, and "
                           "leave out the content pages whose records it holds (as onlyNew=true "
                           "in the [collect] section of the task's data/settings.ini)")},
        {u"publish"_s, u"URL"_s,
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "publish each task's records into this server database while they are stored "
             "(postgresql://USER@HOST:PORT/DB or mysql://USER@HOST:PORT/DB), instead of the "
             "task's own [publish] setting")},
        {u"to"_s, u"URL"_s,
         QT_TRANSLATE_NOOP("CommandHelp",
                           "the server database to publish into: postgresql://USER@HOST:PORT/DB "
                           "or mysql://USER@HOST:PORT/DB (MariaDB too)")},
        {u"table"_s, u"NAME"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "the table to publish into (default: the task's name)")},
        {u"queue"_s, u"URL"_s,
         QT_TRANSLATE_NOOP("CommandHelp",
                           "the PostgreSQL database that holds the job queue, "
                           "postgresql://USER@HOST:PORT/DB; records are published into it too")},
        {u"every"_s, u"WHEN"_s,
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "run the job again on this schedule, as a task's [schedule] says it: 30m, 6h or "
             "1d after each run's start, or 08:00,20:00 every day")},
        {u"jobs"_s, u"N"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "run up to N jobs at the same time (default 1)")},
        {u"lease"_s, u"SECONDS"_s,
         QT_TRANSLATE_NOOP("CommandHelp",
                           "how long a claimed job stays this worker's without a sign of life "
                           "(default 60); the worker renews it while the job runs")},
        {u"until-empty"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp",
                           "stop when no job is waiting and no lease of a running job is "
                           "left, instead of waiting for more")},
        {u"level"_s, u"N"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "use the rules of level N (default 1)")},
        {u"json"_s, {}, QT_TRANSLATE_NOOP("CommandHelp", "print JSON for tools instead of text")},
        {u"links"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp",
                           "list each link of the page (by default the task's start page) and the "
                           "scheme part that kept or refused it, for a scheme-two task")},
        {u"list"_s, {}, QT_TRANSLATE_NOOP("CommandHelp", "list the schedules written")},
        {u"remove"_s, {}, QT_TRANSLATE_NOOP("CommandHelp", "stop and remove the task's schedule")},
        {u"file"_s, u"FILE"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "read the page from FILE instead of fetching it")},
        {u"url"_s, u"URL"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "the address the page of --file came from")},
        {u"run"_s, u"RUN"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "an earlier run, as `caiji history` names it")},
        {u"out"_s, u"FILE"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "write the CSV to FILE instead of standard output")},
        {u"xlsx"_s, u"FILE"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "write an Excel workbook to FILE instead of CSV")},
        {u"raw"_s,
         {},
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "write CSV values unchanged (by default a value that a spreadsheet would run as a "
             "formula, one starting with =, +, -, @, a tab or a carriage return, gets a leading "
             "')")},
    };
    return texts;
}

const OptionText *optionText(const QString &name)
{
    for (const OptionText &text : optionTexts()) {
        if (text.name == name)
            return &text;
    }
    return nullptr;
}

// "--name VALUE", or "--name" for a flag.
QString optionUsage(const OptionText &text)
{
    return u"--"_s + text.name + (text.value.isEmpty() ? QString() : u' ' + text.value);
}

// Marks that open or close a phrase and stay with its neighbour at a line break.
bool opensPhrase(QChar c)
{
    return QStringView(u"（“‘「『《【").contains(c);
}

bool closesPhrase(QChar c)
{
    return QStringView(u"，。、；：？！）”’」』》】…").contains(c);
}

bool isWide(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) ||
           (u >= 0xac00 && u <= 0xd7a3) || (u >= 0xf900 && u <= 0xfaff) ||
           (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60) ||
           (u >= 0xffe0 && u <= 0xffe6) || c == u'“' || c == u'”' || c == u'‘' || c == u'’' ||
           c == u'…';
}

// The pieces a line may break between: a run of Latin text, or a Chinese
// word as ICU's dictionary finds it (a line never breaks inside 类型), with
// the marks that stay with them.
struct Piece
{
    QString text;
    bool blankBefore = false;
};

// Where the words of `text` end, for Chinese by ICU's dictionary.
QList<qsizetype> wordEnds(const QString &text)
{
    QList<qsizetype> ends;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator *words =
        ubrk_open(UBRK_WORD, "zh", reinterpret_cast<const UChar *>(text.utf16()),
                  int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return ends;
    for (int32_t end = ubrk_next(words); end != UBRK_DONE; end = ubrk_next(words))
        ends << end;
    ubrk_close(words);
    return ends;
}

QList<Piece> piecesOf(const QString &text)
{
    QList<Piece> pieces;
    bool blank = false;
    const QList<qsizetype> ends = wordEnds(text);
    qsizetype nextEnd = 0; // index into ends
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isSpace()) {
            blank = true;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (!isWide(c)) {
            while (end < text.size() && !text[end].isSpace() && !isWide(text[end]))
                ++end;
        } else {
            // The word that holds this character, as far as it stays wide.
            while (nextEnd < ends.size() && ends[nextEnd] <= i)
                ++nextEnd;
            const qsizetype wordEnd = nextEnd < ends.size() ? ends[nextEnd] : end;
            while (end < wordEnd && isWide(text[end]) && !closesPhrase(text[end]) &&
                   !opensPhrase(text[end]))
                ++end;
        }
        const QString piece = text.mid(i, end - i);
        const bool joins = !pieces.isEmpty() && !blank &&
                           (closesPhrase(piece.front()) || opensPhrase(pieces.last().text.back()));
        if (joins)
            pieces.last().text += piece;
        else
            pieces.append({piece, blank});
        blank = false;
        i = end;
    }
    return pieces;
}

QString optionLine(const QString &head, const QString &description)
{
    constexpr int Column = 22;
    return head.leftJustified(Column - 1) + u" "_s +
           CommandHelp::wrapped(description, Column, 78 - Column) + u"\n"_s;
}

QString synopsisOf(const CommandSpec &command)
{
    QString line = u"caiji "_s + command.name;
    for (const QString &name : command.options) {
        if (const OptionText *text = optionText(name))
            line += u" ["_s + optionUsage(*text) + u']';
    }
    return command.arguments.isEmpty() ? line : line + u' ' + command.arguments;
}

} // namespace

const QList<CommandSpec> &CommandHelp::commands()
{
    static const QList<CommandSpec> list = {
        {u"run"_s,
         u"[TASK...]"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "collect tasks without a window"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Collects the named tasks, or every task of the workspace, one after another, "
             "and prints each task's status line as it changes. A task ends when nothing has "
             "moved for 21 ticks. At the end it prints one summary line per task: pages requested "
             "and failed, records stored and refused, downloads stored and failed, and the "
             "commonest reasons of failure. The database of a task's previous run moves to "
             "data/history, unless the run only adds what is new. Exit status 1 when a page, "
             "download or record failed, a task could not start or records could not be published. "
             "With --publish (or a task's [publish] setting) the records go into the server "
             "database as they are stored, every few seconds; what the server did not take stays "
             "in the local database for `caiji publish`."),
         {u"workspace"_s, u"tick-ms"_s, u"timeout"_s, u"keep-runs"_s, u"only-new"_s, u"publish"_s,
          u"table"_s, u"quiet"_s}},
        {u"try"_s,
         u"TASK [URL]"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "explain what a task's rules cut from one page"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Fetches the page at URL (or reads --file) and cuts it with the task's rules "
             "exactly as a run would, then explains it field by field: the charset and why, each "
             "marker found or not with its line and column, the value cut, every a-list step, and "
             "what became of each record. The first line says what to fix. Exit status 1 when the "
             "page yields nothing or cannot be fetched."),
         {u"workspace"_s, u"level"_s, u"json"_s, u"links"_s, u"file"_s, u"url"_s}},
        {u"links"_s,
         u"START-URL FILE"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "list the links the crawler would follow"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Prints the links of the saved list page FILE that a scheme-two task starting at "
             "START-URL would consider: within the start page's site, made complete, each once."),
         {}},
        {u"export"_s,
         u"TASK"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "write a task's records as CSV or Excel"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Writes the task's stored records (of the current run, or of --run) as CSV in "
             "UTF-8 with a byte-order mark to standard output or --out FILE, or as an Excel "
             "workbook with --xlsx FILE."),
         {u"workspace"_s, u"run"_s, u"out"_s, u"xlsx"_s, u"raw"_s}},
        {u"history"_s,
         u"TASK"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "list a task's current and earlier runs"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Prints one line per run of the task: its name (当前 for the current one), its "
             "record count, its failure count, the time of its last change and what it is "
             "(当前数据库, 当前库中的一次新增 or 已归档的一次采集). When only-new runs added to "
             "the current database, a line for each of them follows it with the records that "
             "run added (0 too); --run in export names them too."),
         {u"workspace"_s}},
        {u"failures"_s,
         u"TASK"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "list what failed in a task's last run"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Prints every failed transfer and refused record of the task's last run (or of "
             "--run): its kind, the reason and the address."),
         {u"workspace"_s, u"run"_s, u"json"_s}},
        {u"count"_s,
         u"[TASK...]"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "print the number of stored records per task"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Prints each task (the named ones, or all) with the number of records its current "
             "run stored."),
         {u"workspace"_s}},
        {u"schedule"_s,
         u"TASK | --list | --remove TASK"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "run a task on its schedule without the window"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Writes a systemd user timer and service for the schedule in the [schedule] section "
             "of the task's data/settings.ini (every=6h, or daily=08:00,20:00) into "
             "~/.config/systemd/user as caiji-NAME.timer and .service, running `caiji run "
             "--quiet TASK` on the workspace, and starts the timer. Where systemctl --user is not "
             "available it prints the same times as crontab lines instead. --list shows the "
             "timers written with the next time each is due; --remove stops and removes a "
             "task's timer. While the window holds the workspace, a timer's run hands the task "
             "to the window's queue."),
         {u"workspace"_s, u"list"_s, u"remove"_s}},
        {u"publish"_s,
         u"TASK"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "copy a task's records into PostgreSQL or MySQL"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Copies the records of the task's current run (or of --run) into a table of a "
             "server database (--to, or the url of the task's [publish] setting), made on first "
             "use and named after the task (or --table): columns "
             "source (the local database's identity), task, run, row_id, collected and f1..fN. "
             "A row already there is left alone, a row edited "
             "since is updated and a row deleted since is deleted, so publishing again adds "
             "nothing. A lost connection is tried again with growing waits; what could not be "
             "published stays in the local database. The password comes from the URL "
             "(postgresql://USER:PASSWORD@HOST/DB), or better from PGPASSWORD or ~/.pgpass "
             "(PostgreSQL) or MYSQL_PWD (MySQL), which other users cannot see in the process "
             "list. Exit status 1 when some records were not published."),
         {u"workspace"_s, u"run"_s, u"to"_s, u"table"_s}},
        {u"enqueue"_s,
         u"TASK..."_s,
         QT_TRANSLATE_NOOP("CommandHelp", "put tasks into a PostgreSQL job queue for workers"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Copies each task's definition and settings into the job table of the queue "
             "database, where any `caiji worker` on any machine can claim it, and prints each "
             "job's number. Its records go into a table named after the task (or --table), as "
             "run jobN-1; with --every the job is run again on that schedule (run jobN-2, ...). "
             "The password comes from the URL, PGPASSWORD or ~/.pgpass."),
         {u"workspace"_s, u"queue"_s, u"every"_s, u"table"_s}},
        {u"worker"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp", "run the jobs of a PostgreSQL job queue"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Claims one waiting job at a time (SELECT ... FOR UPDATE SKIP LOCKED), up to "
             "--jobs at once but never two of one task, writes its task into the workspace as "
             "task/NAME, runs it as `caiji run` would while renewing its lease, then publishes "
             "its records into the queue database and marks it done with its summary, in one "
             "transaction. A job whose worker stopped answering for longer than its lease is "
             "claimed again by another worker, and its records are published once. A repeating "
             "job then waits for its next time, also after a failure. Runs until stopped, or "
             "with --until-empty until no job can be claimed, none runs here and no other "
             "worker's lease is left (a job whose worker died is claimed once its lease runs "
             "out); Ctrl-C or SIGTERM "
             "gives the running jobs back to the queue. The password comes from the URL, "
             "PGPASSWORD or ~/.pgpass. Exit status 1 when a job could not be run or its records "
             "not published."),
         {u"workspace"_s, u"queue"_s, u"jobs"_s, u"lease"_s, u"until-empty"_s, u"tick-ms"_s,
          u"timeout"_s, u"quiet"_s}},
        {u"jobs"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp", "list the jobs of a PostgreSQL job queue"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Prints one line per job: its number, task, state (waiting, running, done, failed), "
             "the worker that holds or ran it, its start and end, its records and failures, and "
             "when a repeating job runs next, and when the lease of a running job ends (marked "
             "when it has run out), then the number of jobs in each state."),
         {u"queue"_s, u"json"_s}},
        {u"examples"_s,
         {},
         QT_TRANSLATE_NOOP("CommandHelp", "copy the example tasks into the workspace"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Copies the example tasks that come with caiji into the workspace; tasks of the "
             "same name are left alone. They collect the demo site that caiji-demo-site serves "
             "on 127.0.0.1:8391."),
         {u"workspace"_s}},
        {u"htm2txt"_s,
         u"FILE"_s,
         QT_TRANSLATE_NOOP("CommandHelp", "print the plain text of an HTML page"),
         QT_TRANSLATE_NOOP(
             "CommandHelp",
             "Reads FILE as a fetched page is read and prints it as plain text, as the "
             "HTML-to-text step of an a-list makes it."),
         {}},
    };
    return list;
}

const CommandSpec *CommandHelp::find(const QString &name)
{
    for (const CommandSpec &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QCommandLineOption CommandHelp::option(const QString &name)
{
    const OptionText *text = optionText(name);
    if (!text)
        return QCommandLineOption(name);
    return text->value.isEmpty() ? QCommandLineOption(name, tr(text->description))
                                 : QCommandLineOption(name, tr(text->description), text->value);
}

QString CommandHelp::version()
{
    return u"caiji "_s + QStringLiteral(CAIJI_VERSION);
}

int CommandHelp::columns(QStringView text)
{
    int columns = 0;
    for (const QChar c : text)
        columns += isWide(c) ? 2 : 1;
    return columns;
}

QString CommandHelp::wrapped(const QString &text, int indent, int firstWidth, int width)
{
    QString out;
    QString line;
    int lineWidth = firstWidth;
    for (const Piece &piece : piecesOf(text)) {
        const QString joined = line.isEmpty()
                                   ? piece.text
                                   : line + (piece.blankBefore ? u" "_s : QString()) + piece.text;
        if (!line.isEmpty() && columns(joined) > lineWidth) {
            out += line + u'\n' + QString(indent, u' ');
            line = piece.text;
            lineWidth = width - indent;
        } else {
            line = joined;
        }
    }
    return out + line;
}

QString CommandHelp::programHelp()
{
    QString text = tr("Usage: caiji [--workspace DIR] [--tick-ms N]\n"
                      "  or:  caiji [--workspace DIR] COMMAND [OPTIONS] [ARGUMENTS]") +
                   u'\n' +
                   wrapped(tr("Collect web pages into records by rules (信息采集). Without a "
                              "command, open the window."),
                           0) +
                   u"\n\n"_s + tr("Commands:") + u'\n';
    for (const CommandSpec &command : commands())
        text += u"  "_s + command.name.leftJustified(10) + tr(command.summary) + u'\n';
    text +=
        u'\n' + tr("Run `caiji COMMAND --help` for a command's options.") + u"\n\n"_s +
        tr("Options:") + u'\n' + optionLine(u"  -h, --help"_s, tr("show this help")) +
        optionLine(u"  -v, --version"_s, tr("show the version")) +
        optionLine(u"  --workspace DIR"_s, tr("the workspace of the window, or of the command")) +
        optionLine(u"  --tick-ms N"_s,
                   tr("milliseconds per tick of the window, or of caiji run (default 1000)"));
    text += u'\n' +
            wrapped(tr("The workspace holds the tasks (WORKSPACE/task/NAME/data/task.txt) and "
                       "their records. It is --workspace DIR when given; else the program's "
                       "folder when caiji runs from its build or an unpacked copy, and "
                       "~/.local/share/caiji for an installed program."),
                    0) +
            u"\n\n"_s +
            wrapped(tr("Exit status: 0 when everything asked for was done, 1 when a run finished "
                       "but some page, download or record failed, 2 for bad arguments or a "
                       "workspace that cannot be used."),
                    0) +
            u'\n';
    return text;
}

QString CommandHelp::commandHelp(const CommandSpec &command)
{
    // The synopsis's lines after the first line up under its start.
    const QString usage = tr("Usage: %1");
    const QString prefix = usage.left(usage.indexOf(u"%1"_s));
    const int indent = columns(prefix);
    QString text = prefix + wrapped(synopsisOf(command), indent, 78 - indent) + u'\n';
    text += wrapped(tr(command.details), 0) + u"\n\n"_s + tr("Options:") + u'\n';
    for (const QString &name : command.options) {
        if (const OptionText *option = optionText(name))
            text += optionLine(u"  "_s + optionUsage(*option), tr(option->description));
    }
    return text + optionLine(u"  -h, --help"_s, tr("show this help"));
}

} // namespace caiji
