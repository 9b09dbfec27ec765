<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CommandHelp</name>
    <message>
        <source>show this help</source>
        <translation>显示本帮助</translation>
    </message>
    <message>
        <source>the workspace to use instead of the default one</source>
        <translation>使用这个工作目录，而不是默认的工作目录</translation>
    </message>
    <message>
        <source>milliseconds per tick (default 1000); a task ends after 21 ticks without progress</source>
        <translation>每个周期的毫秒数（默认 1000）；任务连续 21 个周期没有进展就结束</translation>
    </message>
    <message>
        <source>how many earlier runs&apos; databases each task keeps in data/history (at least 5)</source>
        <translation>每个任务在 data/history 中保留多少次以前采集的数据库（至少 5）</translation>
    </message>
    <message>
        <source>print only the summary lines at the end</source>
        <translation>只在结束时输出汇总行</translation>
    </message>
    <message>
        <source>use the rules of level N (default 1)</source>
        <translation>使用第 N 层的规则（默认 1）</translation>
    </message>
    <message>
        <source>print JSON for tools instead of text</source>
        <translation>输出供工具读取的 JSON，而不是文字</translation>
    </message>
    <message>
        <source>read the page from FILE instead of fetching it</source>
        <translation>从 FILE 读取页面，而不是下载</translation>
    </message>
    <message>
        <source>the address the page of --file came from</source>
        <translation>--file 的页面原来的网址</translation>
    </message>
    <message>
        <source>an earlier run, as `caiji history` names it</source>
        <translation>以前的某次采集，名称见 `caiji history`</translation>
    </message>
    <message>
        <source>write the CSV to FILE instead of standard output</source>
        <translation>把 CSV 写到 FILE，而不是标准输出</translation>
    </message>
    <message>
        <source>write an Excel workbook to FILE instead of CSV</source>
        <translation>把 Excel 工作簿写到 FILE，而不是输出 CSV</translation>
    </message>
    <message>
        <source>write CSV values unchanged (by default a value that a spreadsheet would run as a formula, one starting with =, +, -, @, a tab or a carriage return, gets a leading &apos;)</source>
        <translation>CSV 的值原样写出（默认情况下，电子表格会当作公式执行的值，即以 =、+、-、@、制表符或回车开头的值，前面加一个 &apos;）</translation>
    </message>
    <message>
        <source>collect tasks without a window</source>
        <translation>不开窗口采集任务</translation>
    </message>
    <message>
        <source>explain what a task&apos;s rules cut from one page</source>
        <translation>说明任务的规则从一个页面截取到什么</translation>
    </message>
    <message>
        <source>Fetches the page at URL (or reads --file) and cuts it with the task&apos;s rules exactly as a run would, then explains it field by field: the charset and why, each marker found or not with its line and column, the value cut, every a-list step, and what became of each record. The first line says what to fix. Exit status 1 when the page yields nothing or cannot be fetched.</source>
        <translation>下载 URL 处的页面（或读取 --file），完全按采集时的方式用任务的规则截取，然后逐个字段说明：字符集及其判断依据，每个标记是否找到及其行号和列号，截取到的值，a列表的每一步，以及每条记录的结果。第一行说明需要修改什么。页面什么也没截到或取不到页面时，退出状态为 1。</translation>
    </message>
    <message>
        <source>list the links the crawler would follow</source>
        <translation>列出爬取列表页时会跟随的链接</translation>
    </message>
    <message>
        <source>Prints the links of the saved list page FILE that a scheme-two task starting at START-URL would consider: within the start page&apos;s site, made complete, each once.</source>
        <translation>输出已保存的列表页 FILE 中、从 START-URL 开始的方案二任务会考虑的链接：限于起始页所在的网站，补全为完整网址，每个只列一次。</translation>
    </message>
    <message>
        <source>write a task&apos;s records as CSV or Excel</source>
        <translation>把任务的记录导出为 CSV 或 Excel</translation>
    </message>
    <message>
        <source>Writes the task&apos;s stored records (of the current run, or of --run) as CSV in UTF-8 with a byte-order mark to standard output or --out FILE, or as an Excel workbook with --xlsx FILE.</source>
        <translation>把任务存储的记录（当前这次采集的，或 --run 指定的那次的）以带字节序标记的 UTF-8 CSV 写到标准输出或 --out FILE，或用 --xlsx FILE 写成 Excel 工作簿。</translation>
    </message>
    <message>
        <source>list a task&apos;s current and earlier runs</source>
        <translation>列出任务当前和以前的各次采集</translation>
    </message>
    <message>
        <source>list what failed in a task&apos;s last run</source>
        <translation>列出任务最近一次采集中失败的内容</translation>
    </message>
    <message>
        <source>Prints every failed transfer and refused record of the task&apos;s last run (or of --run): its kind, the reason and the address.</source>
        <translation>输出任务最近一次采集（或 --run 指定的那次）中每个失败的传输和被拒的记录：类型、原因和地址。</translation>
    </message>
    <message>
        <source>print the number of stored records per task</source>
        <translation>输出每个任务存储的记录数</translation>
    </message>
    <message>
        <source>Prints each task (the named ones, or all) with the number of records its current run stored.</source>
        <translation>输出每个任务（指定的任务，或全部任务）及其当前这次采集存储的记录数。</translation>
    </message>
    <message>
        <source>copy the example tasks into the workspace</source>
        <translation>把示范任务复制到工作目录</translation>
    </message>
    <message>
        <source>Copies the example tasks that come with caiji into the workspace; tasks of the same name are left alone. They collect the demo site that caiji-demo-site serves on 127.0.0.1:8391.</source>
        <translation>把 caiji 自带的示范任务复制到工作目录；同名的任务保持不变。示范任务采集 caiji-demo-site 在 127.0.0.1:8391 上提供的示范网站。</translation>
    </message>
    <message>
        <source>print the plain text of an HTML page</source>
        <translation>输出 HTML 页面的纯文本</translation>
    </message>
    <message>
        <source>Reads FILE as a fetched page is read and prints it as plain text, as the HTML-to-text step of an a-list makes it.</source>
        <translation>按读取下载页面的方式读取 FILE，并像 a列表的“HTML转文本”那一步那样输出纯文本。</translation>
    </message>
    <message>
        <source>Collect web pages into records by rules (信息采集). Without a command, open the window.</source>
        <translation>信息采集：按规则把网页内容采集为记录。不带命令时打开窗口。</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>Run `caiji COMMAND --help` for a command&apos;s options.</source>
        <translation>运行 `caiji COMMAND --help` 查看某个命令的选项。</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>选项：</translation>
    </message>
    <message>
        <source>show the version</source>
        <translation>显示版本</translation>
    </message>
    <message>
        <source>The workspace holds the tasks (WORKSPACE/task/NAME/data/task.txt) and their records. It is --workspace DIR when given; else the program&apos;s folder when caiji runs from its build or an unpacked copy, and ~/.local/share/caiji for an installed program.</source>
        <translation>工作目录存放任务（WORKSPACE/task/NAME/data/task.txt）及其记录。指定了 --workspace DIR 时就是 DIR；否则，从构建目录或解压的副本运行时是程序所在的目录，安装的程序则是 ~/.local/share/caiji。</translation>
    </message>
    <message>
        <source>Exit status: 0 when everything asked for was done, 1 when a run finished but some page, download or record failed, 2 for bad arguments or a workspace that cannot be used.</source>
        <translation>退出状态：要求的都已完成为 0；采集结束但有页面、下载或记录失败为 1；参数错误或工作目录无法使用为 2。</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>用法：%1</translation>
    </message>
    <message>
        <source>give up a transfer after this many seconds without a byte from the server (default 30); time spent waiting for a free connection does not count</source>
        <translation>服务器连续这么多秒没有送来一个字节就放弃这次传输（默认 30）；等待空闲连接的时间不算在内</translation>
    </message>
    <message>
        <source>list each link of the page (by default the task&apos;s start page) and the scheme part that kept or refused it, for a scheme-two task</source>
        <translation>列出页面（默认是任务的起始页）上的每个链接，以及方案的哪一部分收下或挡住了它；用于方案二的任务</translation>
    </message>
    <message>
        <source>Usage: caiji [--workspace DIR] [--tick-ms N]
  or:  caiji [--workspace DIR] COMMAND [OPTIONS] [ARGUMENTS]</source>
        <translation>用法：caiji [--workspace DIR] [--tick-ms N]
  或：caiji [--workspace DIR] COMMAND [OPTIONS] [ARGUMENTS]</translation>
    </message>
    <message>
        <source>the workspace of the window, or of the command</source>
        <translation>窗口或命令使用的工作目录</translation>
    </message>
    <message>
        <source>milliseconds per tick of the window, or of caiji run (default 1000)</source>
        <translation>窗口或 caiji run 每个周期的毫秒数（默认 1000）</translation>
    </message>
    <message>
        <source>add to each task&apos;s database instead of starting a new one, and leave out the content pages whose records it holds (as onlyNew=true in the [collect] section of the task&apos;s data/settings.ini)</source>
        <translation>接着往任务的数据库里添加，不另起新库，已经存有记录的内容页不再去取（与任务 data/settings.ini 的 [collect] 中写 onlyNew=true 相同）</translation>
    </message>
    <message>
        <source>list the schedules written</source>
        <translation>列出写过的定时任务</translation>
    </message>
    <message>
        <source>stop and remove the task&apos;s schedule</source>
        <translation>停止并删除任务的定时</translation>
    </message>
    <message>
        <source>Prints one line per run of the task: its name (当前 for the current one), its record count, its failure count, the time of its last change and what it is (当前数据库, 当前库中的一次新增 or 已归档的一次采集). When only-new runs added to the current database, a line for each of them follows it with the records that run added (0 too); --run in export names them too.</source>
        <translation>每次采集输出一行：名称（当前这次为“当前”）、记录数、失败数、最后改动的时间和它是哪一种（当前数据库、当前库中的一次新增或已归档的一次采集）。只采新内容的各次采集往当前数据库里添加过记录时，“当前”下面逐次列出每次新加的条数（新加 0 条的也列出）；export 的 --run 也可以用这些名称。</translation>
    </message>
    <message>
        <source>run a task on its schedule without the window</source>
        <translation>不开窗口，按任务的定时设置采集</translation>
    </message>
    <message>
        <source>Writes a systemd user timer and service for the schedule in the [schedule] section of the task&apos;s data/settings.ini (every=6h, or daily=08:00,20:00) into ~/.config/systemd/user as caiji-NAME.timer and .service, running `caiji run --quiet TASK` on the workspace, and starts the timer. Where systemctl --user is not available it prints the same times as crontab lines instead. --list shows the timers written with the next time each is due; --remove stops and removes a task&apos;s timer. While the window holds the workspace, a timer&apos;s run hands the task to the window&apos;s queue.</source>
        <translation>按任务 data/settings.ini 中 [schedule] 的定时设置（every=6h 或 daily=08:00,20:00），在 ~/.config/systemd/user 中写 systemd 用户定时器和服务 caiji-任务名.timer 与 .service，到时在这个工作目录上执行 `caiji run --quiet 任务名`，并启动定时器。没有 systemctl --user 时，改为输出同样时间的 crontab 行。--list 列出写过的定时器和各自下次执行的时间；--remove 停止并删除任务的定时器。窗口正在使用工作目录时，定时启动的采集把任务交给窗口排队。</translation>
    </message>
    <message>
        <source>publish each task&apos;s records into this server database while they are stored (postgresql://USER@HOST:PORT/DB or mysql://USER@HOST:PORT/DB), instead of the task&apos;s own [publish] setting</source>
        <translation>在存储记录的同时把每个任务的记录发布到这个服务器数据库（postgresql://用户@主机:端口/数据库 或 mysql://用户@主机:端口/数据库），代替任务自己的 [publish] 设置</translation>
    </message>
    <message>
        <source>the server database to publish into: postgresql://USER@HOST:PORT/DB or mysql://USER@HOST:PORT/DB (MariaDB too)</source>
        <translation>发布到的服务器数据库：postgresql://用户@主机:端口/数据库 或 mysql://用户@主机:端口/数据库（MariaDB 也可以）</translation>
    </message>
    <message>
        <source>the table to publish into (default: the task&apos;s name)</source>
        <translation>发布到的数据表（默认：任务名）</translation>
    </message>
    <message>
        <source>the PostgreSQL database that holds the job queue, postgresql://USER@HOST:PORT/DB; records are published into it too</source>
        <translation>存放作业队列的 PostgreSQL 数据库，postgresql://用户@主机:端口/数据库；记录也发布到这里</translation>
    </message>
    <message>
        <source>run the job again on this schedule, as a task&apos;s [schedule] says it: 30m, 6h or 1d after each run&apos;s start, or 08:00,20:00 every day</source>
        <translation>按这个定时再次执行作业，写法同任务的 [schedule]：从每次开始执行算起隔 30m、6h 或 1d，或每天 08:00,20:00</translation>
    </message>
    <message>
        <source>run up to N jobs at the same time (default 1)</source>
        <translation>同时最多执行 N 个作业（默认 1）</translation>
    </message>
    <message>
        <source>how long a claimed job stays this worker&apos;s without a sign of life (default 60); the worker renews it while the job runs</source>
        <translation>领取的作业在没有动静时仍归本工作进程的秒数（默认 60）；作业执行期间工作进程不断续租</translation>
    </message>
    <message>
        <source>stop when no job is waiting and no lease of a running job is left, instead of waiting for more</source>
        <translation>没有等待中的作业、也没有未到期的租约时退出，不再等待新作业</translation>
    </message>
    <message>
        <source>Collects the named tasks, or every task of the workspace, one after another, and prints each task&apos;s status line as it changes. A task ends when nothing has moved for 21 ticks. At the end it prints one summary line per task: pages requested and failed, records stored and refused, downloads stored and failed, and the commonest reasons of failure. The database of a task&apos;s previous run moves to data/history, unless the run only adds what is new. Exit status 1 when a page, download or record failed, a task could not start or records could not be published. With --publish (or a task&apos;s [publish] setting) the records go into the server database as they are stored, every few seconds; what the server did not take stays in the local database for `caiji publish`.</source>
        <translation>依次采集指定的任务（不指定则采集工作目录中的所有任务），每个任务的状态行一有变化就输出。任务连续 21 个周期没有进展就结束。最后每个任务输出一行汇总：请求和失败的页面、存储和被拒的记录、存储和失败的下载，以及最常见的失败原因。任务上一次采集的数据库移入 data/history，只采新内容时除外。有页面、下载或记录失败，有任务未能启动，或有记录未能发布时，退出状态为 1。加 --publish（或任务设置了 [publish]）时，记录在存储的同时每隔几秒发布到服务器数据库；服务器没有接收的记录留在本地数据库中，留待 `caiji publish` 发布。</translation>
    </message>
    <message>
        <source>copy a task&apos;s records into PostgreSQL or MySQL</source>
        <translation>把任务的记录复制到 PostgreSQL 或 MySQL</translation>
    </message>
    <message>
        <source>put tasks into a PostgreSQL job queue for workers</source>
        <translation>把任务放进 PostgreSQL 作业队列，交给工作进程执行</translation>
    </message>
    <message>
        <source>Copies each task&apos;s definition and settings into the job table of the queue database, where any `caiji worker` on any machine can claim it, and prints each job&apos;s number. Its records go into a table named after the task (or --table), as run jobN-1; with --every the job is run again on that schedule (run jobN-2, ...). The password comes from the URL, PGPASSWORD or ~/.pgpass.</source>
        <translation>把每个任务的定义和设置复制进队列数据库的作业表，任何机器上的 `caiji worker` 都可以领取，并输出每个作业的编号。作业的记录发布到以任务名命名的数据表（或 --table 指定的表），运行名为 jobN-1；加 --every 时作业按这个定时再次执行（运行名 jobN-2，……）。密码取自网址、PGPASSWORD 或 ~/.pgpass。</translation>
    </message>
    <message>
        <source>run the jobs of a PostgreSQL job queue</source>
        <translation>执行 PostgreSQL 作业队列中的作业</translation>
    </message>
    <message>
        <source>Claims one waiting job at a time (SELECT ... FOR UPDATE SKIP LOCKED), up to --jobs at once but never two of one task, writes its task into the workspace as task/NAME, runs it as `caiji run` would while renewing its lease, then publishes its records into the queue database and marks it done with its summary, in one transaction. A job whose worker stopped answering for longer than its lease is claimed again by another worker, and its records are published once. A repeating job then waits for its next time, also after a failure. Runs until stopped, or with --until-empty until no job can be claimed, none runs here and no other worker&apos;s lease is left (a job whose worker died is claimed once its lease runs out); Ctrl-C or SIGTERM gives the running jobs back to the queue. The password comes from the URL, PGPASSWORD or ~/.pgpass. Exit status 1 when a job could not be run or its records not published.</source>
        <translation>每次领取一个等待中的作业（SELECT ... FOR UPDATE SKIP LOCKED），同时最多 --jobs 个，但同一任务不会同时执行两个；把作业的任务写进工作目录的 task/任务名，像 `caiji run` 一样执行并不断续租，然后在同一个事务中把记录发布到队列数据库，并把作业连同汇总标为完成。工作进程停止响应超过租期的作业由别的工作进程重新领取，其记录只发布一次。定时重复的作业随后等待下次执行时间，失败后也是如此。一直运行到被停止；加 --until-empty 时，没有可领取的作业、本进程没有作业在执行、也没有别的工作进程的租约未到期时退出（工作进程死掉后，它的作业在租约到期后被领取）；Ctrl-C 或 SIGTERM 把正在执行的作业交还队列。密码取自网址、PGPASSWORD 或 ~/.pgpass。有作业无法执行或记录未能发布时，退出状态为 1。</translation>
    </message>
    <message>
        <source>list the jobs of a PostgreSQL job queue</source>
        <translation>列出 PostgreSQL 作业队列中的作业</translation>
    </message>
    <message>
        <source>Prints one line per job: its number, task, state (waiting, running, done, failed), the worker that holds or ran it, its start and end, its records and failures, and when a repeating job runs next, and when the lease of a running job ends (marked when it has run out), then the number of jobs in each state.</source>
        <translation>每个作业输出一行：编号、任务、状态（waiting 等待、running 执行中、done 完成、failed 失败）、持有或执行过它的工作进程、开始和结束时间、记录数和失败数、定时重复作业的下次执行时间、执行中作业的租约到期时间（已过期的加以标明）；最后输出各状态的作业数。</translation>
    </message>
    <message>
        <source>Copies the records of the task&apos;s current run (or of --run) into a table of a server database (--to, or the url of the task&apos;s [publish] setting), made on first use and named after the task (or --table): columns source (the local database&apos;s identity), task, run, row_id, collected and f1..fN. A row already there is left alone, a row edited since is updated and a row deleted since is deleted, so publishing again adds nothing. A lost connection is tried again with growing waits; what could not be published stays in the local database. The password comes from the URL (postgresql://USER:PASSWORD@HOST/DB), or better from PGPASSWORD or ~/.pgpass (PostgreSQL) or MYSQL_PWD (MySQL), which other users cannot see in the process list. Exit status 1 when some records were not published.</source>
        <translation>把任务当前一次采集（或 --run 指定的一次）的记录复制到服务器数据库（--to，或任务 [publish] 设置中的 url）的一个数据表中。数据表在第一次发布时建立，以任务名命名（或用 --table 指定），列为 source（本地数据库的标识）、task、run、row_id、collected 和 f1..fN。已有的行不变，之后修改过的行被更新，之后删除的行被删除，所以再次发布不会多出记录。连接中断时等待越来越久后重试；没能发布的记录留在本地数据库中。密码取自地址（postgresql://用户:密码@主机/数据库），最好取自 PGPASSWORD 或 ~/.pgpass（PostgreSQL）或 MYSQL_PWD（MySQL），这样其他用户在进程列表中看不到。有记录没能发布时退出状态为 1。</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown command: %1 (see caiji --help)</source>
        <translation>未知的命令：%1（参见 caiji --help）</translation>
    </message>
    <message>
        <source>no display, collecting without a window (caiji run)</source>
        <translation>没有显示器，不开窗口采集（caiji run）</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>未知的命令：%1</translation>
    </message>
    <message>
        <source>%1 (see caiji %2 --help)</source>
        <translation>%1（参见 caiji %2 --help）</translation>
    </message>
    <message>
        <source>--%1 needs a number from %2 to %3</source>
        <translation>--%1 需要 %2 到 %3 之间的数</translation>
    </message>
    <message>
        <source>workspace not found: %1</source>
        <translation>找不到工作目录：%1</translation>
    </message>
    <message>
        <source>htm2txt needs exactly one FILE</source>
        <translation>htm2txt 需要恰好一个 FILE</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>no task named %1 in %2</source>
        <translation>%2 中没有名为 %1 的任务</translation>
    </message>
    <message>
        <source>another caiji is running on the workspace %1</source>
        <translation>另一个 caiji 正在工作目录 %1 中运行</translation>
    </message>
    <message>
        <source>cannot write the workspace %1 (cannot create %2)</source>
        <translation>无法写入工作目录 %1（不能创建 %2）</translation>
    </message>
    <message>
        <source>try needs TASK and URL, or TASK --file FILE [--url URL]</source>
        <translation>try 需要 TASK 和 URL，或者 TASK --file FILE [--url URL]</translation>
    </message>
    <message>
        <source>links needs START-URL and FILE</source>
        <translation>links 需要 START-URL 和 FILE</translation>
    </message>
    <message>
        <source>export needs exactly one TASK</source>
        <translation>export 需要恰好一个 TASK</translation>
    </message>
    <message>
        <source>export takes --out or --xlsx, not both</source>
        <translation>export 只能用 --out 或 --xlsx 之一，不能两个都用</translation>
    </message>
    <message>
        <source>cannot write the records</source>
        <translation>无法写出记录</translation>
    </message>
    <message>
        <source>cannot read the records of %1: %2</source>
        <translation>无法读取 %1 的记录：%2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>cannot write the records: %1</source>
        <translation>无法写出记录：%1</translation>
    </message>
    <message>
        <source>warning: record %1, field %2 (cell %3) has %4 characters, cut to the 32767 an Excel cell holds</source>
        <translation>警告：第%1条记录的字段%2（单元格 %3）有%4个字符，已截为 Excel 单元格能容纳的 32767 个</translation>
    </message>
    <message>
        <source>no task named %1</source>
        <translation>没有名为 %1 的任务</translation>
    </message>
    <message>
        <source>examples takes no arguments</source>
        <translation>examples 不带参数</translation>
    </message>
    <message>
        <source>no example tasks found</source>
        <translation>找不到示范任务</translation>
    </message>
    <message>
        <source>kept (a task of that name exists)</source>
        <translation>保留（已有同名任务）</translation>
    </message>
    <message>
        <source>copied</source>
        <translation>已复制</translation>
    </message>
    <message>
        <source>could not be copied</source>
        <translation>无法复制</translation>
    </message>
    <message>
        <source>some example tasks could not be copied into %1</source>
        <translation>有些示范任务无法复制到 %1</translation>
    </message>
    <message>
        <source>history needs exactly one TASK</source>
        <translation>history 需要恰好一个 TASK</translation>
    </message>
    <message>
        <source>no run named %1 (see caiji history %2)</source>
        <translation>没有名为 %1 的采集（参见 caiji history %2）</translation>
    </message>
    <message>
        <source>failures needs exactly one TASK</source>
        <translation>failures 需要恰好一个 TASK</translation>
    </message>
    <message>
        <source>bad [network] setting in %1: %2</source>
        <translation>%1 的 [network] 设置有误：%2</translation>
    </message>
    <message>
        <source>--workspace needs a folder</source>
        <translation>--workspace 需要一个目录</translation>
    </message>
    <message>
        <source>--version takes no arguments</source>
        <translation>--version 不带参数</translation>
    </message>
    <message>
        <source>%1 (see caiji --help)</source>
        <translation>%1（参见 caiji --help）</translation>
    </message>
    <message>
        <source>the workspace %1 has no tasks yet; `%2` copies the example tasks into it</source>
        <translation>工作目录 %1 中还没有任务；`%2` 可以把示范任务复制进来</translation>
    </message>
    <message>
        <source>the workspace %1 has no tasks yet (each task is a folder task/NAME holding data/task.txt)</source>
        <translation>工作目录 %1 中还没有任务（每个任务是一个 task/任务名 目录，其中有 data/task.txt）</translation>
    </message>
    <message>
        <source>--links tries the link filter of a scheme-two task (ur=[[2|…]])</source>
        <translation>--links 用来试方案二任务（ur=[[2|…]]）的链接筛选</translation>
    </message>
    <message>
        <source>cannot make the workspace %1</source>
        <translation>无法建立工作目录 %1</translation>
    </message>
    <message>
        <source>%1; --only-new is not handed over to it (set onlyNew=true in the [collect] section of the task&apos;s data/settings.ini)</source>
        <translation>%1；--only-new 不能转交给它（请在任务 data/settings.ini 的 [collect] 中写 onlyNew=true）</translation>
    </message>
    <message>
        <source>schedule --list takes no TASK</source>
        <translation>schedule --list 不带任务名</translation>
    </message>
    <message>
        <source>schedule needs exactly one TASK (or --list)</source>
        <translation>schedule 需要一个任务名（或 --list）</translation>
    </message>
    <message>
        <source>the task name %1 is too long for a systemd unit name</source>
        <translation>任务名 %1 太长，不能用作 systemd 单元名</translation>
    </message>
    <message>
        <source>no schedule of %1 in %2</source>
        <translation>%2 中没有 %1 的定时</translation>
    </message>
    <message>
        <source>removed the schedule of %1</source>
        <translation>已删除 %1 的定时</translation>
    </message>
    <message>
        <source>remove its lines from your crontab too (crontab -e)</source>
        <translation>如果加过 crontab 行，也请删掉（crontab -e）</translation>
    </message>
    <message>
        <source>bad [schedule] setting in %1: %2</source>
        <translation>%1 的 [schedule] 设置有误：%2</translation>
    </message>
    <message>
        <source>the task %1 has no schedule: write every=6h or daily=08:00 in the [schedule] section of %2</source>
        <translation>任务 %1 没有定时设置：请在 %2 的 [schedule] 中写 every=6h 或 daily=08:00</translation>
    </message>
    <message>
        <source>cannot write the timer into %1</source>
        <translation>无法在 %1 中写定时器</translation>
    </message>
    <message>
        <source>wrote %1.timer and %1.service in %2 (%3)</source>
        <translation>已在 %2 中写好 %1.timer 和 %1.service（%3）</translation>
    </message>
    <message>
        <source>cannot start the timer: systemctl --user enable --now %1.timer failed</source>
        <translation>无法启动定时器：systemctl --user enable --now %1.timer 失败</translation>
    </message>
    <message>
        <source>the timer is started; `caiji schedule --list` shows when it runs next</source>
        <translation>定时器已启动；`caiji schedule --list` 可以看到下次执行的时间</translation>
    </message>
    <message>
        <source>systemctl --user is not available here: add these lines with `crontab -e` instead</source>
        <translation>这里没有 systemctl --user：请改用 `crontab -e` 加入下面几行</translation>
    </message>
    <message>
        <source>no schedules written in %1</source>
        <translation>%1 中没有写过定时</translation>
    </message>
    <message>
        <source>handed the tasks to the window holding the workspace %1, which queues those not already waiting: %2</source>
        <translation>已把任务交给正在使用工作目录 %1 的窗口，尚未排队的由它排进队列：%2</translation>
    </message>
    <message>
        <source>publish needs exactly one TASK</source>
        <translation>publish 需要正好一个任务名</translation>
    </message>
    <message>
        <source>%1 has no records to publish</source>
        <translation>%1 没有可发布的记录</translation>
    </message>
    <message>
        <source>%1 → %2, table %3: %4 added, %5 updated, %6 deleted, %7 failed</source>
        <translation>%1 → %2，数据表 %3：新增 %4 条，更新 %5 条，删除 %6 条，失败 %7 条</translation>
    </message>
    <message>
        <source>the records not published stay in the local database; run caiji publish again to publish them</source>
        <translation>没能发布的记录仍在本地数据库中；再次运行 caiji publish 即可发布</translation>
    </message>
    <message>
        <source>publish needs --to URL, or a [publish] url in the task&apos;s settings (see caiji publish --help)</source>
        <translation>publish 需要 --to 地址，或任务设置中 [publish] 的 url（见 caiji publish --help）</translation>
    </message>
    <message>
        <source>--publish is not handed to the window; it publishes as each task&apos;s [publish] setting says</source>
        <translation>--publish 不会交给窗口；窗口按各任务自己的 [publish] 设置发布</translation>
    </message>
</context>
<context>
    <name>QueueCommands</name>
    <message>
        <source>%1 needs --queue postgresql://USER@HOST:PORT/DB</source>
        <translation>%1 需要 --queue postgresql://用户@主机:端口/数据库</translation>
    </message>
    <message>
        <source>the job queue needs PostgreSQL (postgresql://USER@HOST:PORT/DB): %1</source>
        <translation>作业队列需要 PostgreSQL（postgresql://用户@主机:端口/数据库）：%1</translation>
    </message>
    <message>
        <source>enqueue needs at least one TASK</source>
        <translation>enqueue 至少需要一个任务名</translation>
    </message>
    <message>
        <source>--every takes 30m, 6h, 1d or 08:00,20:00, not %1</source>
        <translation>--every 应为 30m、6h、1d 或 08:00,20:00，而不是 %1</translation>
    </message>
    <message>
        <source>no task named %1 in %2</source>
        <translation>%2 中没有名为 %1 的任务</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>%1: the workers need %2 in the task&apos;s data folder, it is not copied</source>
        <translation>%1：工作进程需要任务 data 文件夹中的 %2，它不会被复制过去</translation>
    </message>
    <message>
        <source>cannot use the job queue %1: %2</source>
        <translation>无法使用作业队列 %1：%2</translation>
    </message>
    <message>
        <source>cannot put %1 into the job queue: %2</source>
        <translation>无法把 %1 放进作业队列：%2</translation>
    </message>
    <message>
        <source>worker takes no arguments, only options</source>
        <translation>worker 只带选项，不带参数</translation>
    </message>
    <message>
        <source>cannot make the workspace %1</source>
        <translation>无法建立工作目录 %1</translation>
    </message>
    <message>
        <source>another caiji is running on the workspace %1</source>
        <translation>另一个 caiji 正在工作目录 %1 中运行</translation>
    </message>
    <message>
        <source>cannot write the workspace %1 (cannot create %2)</source>
        <translation>无法写入工作目录 %1（不能创建 %2）</translation>
    </message>
    <message>
        <source>jobs takes no arguments, only options</source>
        <translation>jobs 只带选项，不带参数</translation>
    </message>
    <message>
        <source>%1 jobs: %2</source>
        <translation>共 %1 个作业：%2</translation>
    </message>
    <message>
        <source>%1 (run out)</source>
        <translation>%1（已到期）</translation>
    </message>
</context>
<context>
    <name>caiji::QueueWorker</name>
    <message>
        <source>cannot use the job queue %1: %2</source>
        <translation>无法使用作业队列 %1：%2</translation>
    </message>
    <message>
        <source>cannot claim a job: %1</source>
        <translation>无法领取作业：%1</translation>
    </message>
    <message>
        <source>cannot renew the lease of job %1: %2</source>
        <translation>无法为作业 %1 续租：%2</translation>
    </message>
    <message>
        <source>cannot mark job %1 as failed: %2</source>
        <translation>无法把作业 %1 标为失败：%2</translation>
    </message>
    <message>
        <source>cannot publish job %1, trying again: %2</source>
        <translation>无法发布作业 %1 的记录，稍后再试：%2</translation>
    </message>
</context>
</TS>
