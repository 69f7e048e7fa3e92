/*
 * Runs the command-line tool as a child process against folders in a temporary environment, and
 * lets tests inspect what it left there. The fixture's constructor sets the storage and runtime
 * variables first, so that later tool runs find those folders. Stored commands and registry rows
 * are read from the same files inside the test process, so checks need not trust the tool's own
 * output. Registered runs are real processes whose pids are kept until the destructor kills and
 * reaps them. The terminal runner is separate from the fixture and spawns the tool itself.
 */
#include "tests/cli_commands/CliTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/platform/Dates.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/Uuid.h"

extern char** environ;

namespace runyard::test {

std::string cliPath() {
    return RUNYARD_CLI_PATH;
}

CatalogueCliTest::CatalogueCliTest() {
    // Neither folder is created here: tests may want the path missing, or put a plain file in its
    // place.
    storage = env.root() / "storage";
    runtime = env.root() / "runtime";
    env.set("RUNYARD_STORAGE_DIR", storage.string());
    env.set("RUNYARD_RUNTIME_DIR", runtime.string());
    env.set("LANG", "en_US.UTF-8");
}

CatalogueCliTest::~CatalogueCliTest() {
    for (pid_t pid : children_) {
        // SIGKILL also ends a shell that traps INT and TERM, so the wait that follows cannot hang
        // on one. A child that ended earlier keeps its pid until it is reaped here.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

ProcessResult CatalogueCliTest::cli(const std::vector<std::string>& args, const std::string& input,
                           const std::map<std::string, std::string>& extraEnvironment) {
    std::vector<std::string> argv{cliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input, extraEnvironment, 120);
}

void CatalogueCliTest::create(const std::string& name, const std::string& command, std::vector<std::string> extra) {
    std::vector<std::string> args{"new", "--name", name, "--command", command};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult result = cli(args);
    // A failed ASSERT leaves this helper only; the calling test is marked as failed but carries on
    // after the call.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
}

nlohmann::json CatalogueCliTest::details(const std::string& slug) {
    ProcessResult result = cli({"details", slug, "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // After a failed run the output is unlikely to be JSON and the parse throws, but by then the
    // exit code check has reported the tool's error text.
    return nlohmann::json::parse(result.out);
}

std::vector<CommandConfig> CatalogueCliTest::stored() {
    // Opened afresh on each call, so the result shows what the tool has committed so far.
    auto queue = CatalogueDatabase::open(StorageLocation::custom(storage.string()));
    return queue->read([](db::Connection& c) { return CatalogueDatabase::fetchCommandsByName(c); });
}

CommandConfig CatalogueCliTest::storedNamed(const std::string& name) {
    for (const CommandConfig& command : stored())
        if (command.name == name) return command;
    ADD_FAILURE() << "no stored command named " << name;
    return {};
}

RuntimeRegistry& CatalogueCliTest::registry() {
    // Opened on first use, so a test that never asks for the registry leaves the runtime folder
    // untouched. The folder has to exist first, as SQLite creates a database file but not its
    // parent folders.
    if (!registry_) {
        std::filesystem::create_directories(runtime);
        registry_ = std::make_shared<RuntimeRegistry>(runtime / "runtime.sqlite");
    }
    return *registry_;
}

RuntimeInstance CatalogueCliTest::registerRun(const CommandConfig& command, const std::string& shellCommand,
                                     int32_t pgid) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session makes the child leader of its own group, so signalling that group does not
    // reach the test. Ignored and blocked signals are inherited through a spawn; resetting both
    // lets a stop signal work as usual.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    std::string shell = "/bin/sh", flag = "-c", text = shellCommand;
    char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
    // The run's token in its environment, as a launcher puts it there.
    const std::string token = platform::newRunToken();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    platform::setRunToken(environment, token);
    // Pointers are taken only after the token is in, since changing the vector may move its
    // strings.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, shell.c_str(), nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(rc, 0);
    children_.push_back(pid);

    RuntimeInstance instance;
    instance.instanceId = platform::Uuid::random().toString();
    instance.commandId = command.id.toString();
    instance.displayName = command.name;
    instance.leafPid = pid;
    // Zero means the child's own group, whose number equals its pid. Another value makes the row
    // name a group the child is not in.
    instance.pgid = pgid ? pgid : pid;
    instance.managerPid = 0;
    instance.source = "cli";
    instance.startedAt = platform::now();
    instance.startTvsec = platform::processStartTime(pid).value_or(0);
    instance.runToken = token;
    registry().saveInstance(instance);
    return instance;
}

ProcessResult runOnTerminal(const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    ProcessResult result;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    int errPipe[2];
    if (pipe(errPipe) != 0) return result;
    std::vector<std::string> argvText{cliPath()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so the tool cannot wait for typing.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds the slave or the pipe's write end, the reads below never see the
    // end of output.
    close(slave);
    close(errPipe[1]);
    if (rc != 0) return result;

    int fds[2] = {master, errPipe[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    bool open[2] = {true, true};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both streams are drained together, and before the wait for exit: a tool blocked on a full
    // pipe would never finish.
    while ((open[0] || open[1]) && std::chrono::steady_clock::now() < deadline) {
        pollfd p[2];
        int n = 0;
        int which[2];
        // A finished stream is left out, or its hang-up would wake every poll. Slots then shift:
        // with the terminal closed, slot 0 is standard error and which[0] is 1.
        for (int i = 0; i < 2; ++i)
            if (open[i]) {
                p[n] = {fds[i], POLLIN, 0};
                which[n++] = i;
            }
        // The short time-out lets the loop check its deadline even when nothing is written.
        poll(p, n, 200);
        for (int k = 0; k < n; ++k) {
            // A hang-up without POLLIN also leads to a read, which is how the end is noticed.
            if (!p[k].revents) continue;
            char buffer[4096];
            ssize_t got = read(p[k].fd, buffer, sizeof buffer);
            if (got > 0)
                sinks[which[k]]->append(buffer, static_cast<size_t>(got));
            else
                open[which[k]] = false; // EOF, or EIO on the terminal once the tool has gone
        }
    }
    close(master);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by signal is reported as a shell does it: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace runyard::test
