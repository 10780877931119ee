/*
 * Runs the engine binary as a child process, either in batch (a script file as standard input,
 * output files read after it exits) or as a session over two pipes with timed line reads, and
 * parses what it prints. Both modes make a fresh mkdtemp directory, run the child there and remove
 * the directory at the end; PlaceEngine links or copies the binary into it. A session must begin
 * with StartSession, then any mix of SendLine and ReadLineStarting, and end with EndSession, which
 * closes both descriptors, reaps or kills the child and deletes the directory. SplitLines,
 * ParsePerftReports and ReadPerftSuite turn text into lines, per-depth node counts and suite
 * entries.
 */
#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string PlaceEngine(const std::string& dir) {
    // A link costs nothing; across file systems a copy does the same.
    const std::string exe = dir + "/quietmarmoset";
    std::error_code ec;
    // The error_code overloads never throw; a failed link falls through to a copy that overwrites
    // an existing file.
    std::filesystem::create_hard_link(QM_BINARY, exe, ec);
    if (ec) std::filesystem::copy_file(QM_BINARY, exe, std::filesystem::copy_options::overwrite_existing, ec);
    // When the copy fails too, the original binary is run in place.
    return ec ? std::string(QM_BINARY) : exe;
}

EngineRun RunEngine(const std::string& input, int nTimeoutMs, const std::string& sExe,
                    const std::vector<std::string>& args) {
    EngineRun run;
    char dirTemplate[] = "/tmp/qm_engine_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    // Without a directory the default EngineRun comes back: exit code -1, empty output, not timed
    // out.
    if (!dir) return run;
    const std::string sDir = dir;
    const std::string inPath = sDir + "/stdin.txt", outPath = sDir + "/stdout.txt",
                      errPath = sDir + "/stderr.txt";
    {
        // The inner scope closes the stream, so the whole script is on disk before the child opens
        // it.
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 0, 1 and 2 are files rather than pipes, so the engine can never
    // block on output nobody reads.
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts in the temporary directory, so any file it writes by a relative name lands
    // there and is removed with it.
    posix_spawn_file_actions_addchdir_np(&actions, sDir.c_str());
    const std::string exe = sExe.empty() ? PlaceEngine(sDir) : sExe;
    // argv[0] is the path being run; the strings outlive posix_spawn, and the const_cast only fits
    // its char* parameter type.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The clock starts before the spawn, so dSeconds includes the engine's start-up.
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;

    int status = 0;
    for (;;) {
        // WNOHANG plus a 2 ms sleep lets the loop check the deadline between polls; a 60000 ms
        // limit allows about 30000 polls.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        const auto elapsed = std::chrono::steady_clock::now() - t0;
        if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() > nTimeoutMs) {
            // The blocking waitpid after SIGKILL reaps the child so it does not linger as a
            // zombie; nExitCode stays -1.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.bTimedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A child ended by a signal is not WIFEXITED, so it also keeps nExitCode -1.
    if (!run.bTimedOut && WIFEXITED(status)) run.nExitCode = WEXITSTATUS(status);
    // The output files are read only after the child has ended, so they hold everything it wrote.
    run.sOut = ReadFile(outPath);
    run.sErr = ReadFile(errPath);
    std::error_code ec;
    std::filesystem::remove_all(sDir, ec);
    return run;
}

namespace {

// Steady clock, so session times do not jump when the wall clock is changed.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool StartSession(EngineSession* s) {
    char dirTemplate[] = "/tmp/qm_session_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return false;
    s->sDir = dir;
    // Index 0 of each pair is the read end and index 1 the write end.
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0) return false;
    if (pipe(fromEngine) != 0) {
        close(toEngine[0]);
        close(toEngine[1]);
        return false;
    }
    const std::string errPath = s->sDir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from toEngine and writes to fromEngine; standard error goes to a file so it
    // cannot fill a pipe that is never read.
    posix_spawn_file_actions_adddup2(&actions, toEngine[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromEngine[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child drops the parent's ends, so closing fdIn in the parent is enough for the engine to
    // see end of input.
    posix_spawn_file_actions_addclose(&actions, toEngine[1]);
    posix_spawn_file_actions_addclose(&actions, fromEngine[0]);
    posix_spawn_file_actions_addchdir_np(&actions, s->sDir.c_str());
    const std::string exe = PlaceEngine(s->sDir);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held fromEngine[1], read on fdOut could never
    // return end of file after the engine exits.
    close(toEngine[0]);
    close(fromEngine[1]);
    if (rc != 0) {
        close(toEngine[1]);
        close(fromEngine[0]);
        return false;
    }
    // A test that fails half-way must not hang on a full pipe or die of SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    s->nPid = pid;
    s->fdIn = toEngine[1];
    s->fdOut = fromEngine[0];
    // Every time this session reports is relative to this moment.
    s->nStartMs = SteadyMs();
    return true;
}

int64_t SessionMs(const EngineSession* s) {
    return SteadyMs() - s->nStartMs;
}

int64_t SendLine(EngineSession* s, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    // Loops over partial writes; a failing write ends the loop quietly, and SIGPIPE is ignored, so
    // a dead engine gives an error return instead of killing the test.
    while (s->fdIn >= 0 && done < text.size()) {
        const ssize_t n = write(s->fdIn, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    return SessionMs(s);
}

int64_t ReadLineStarting(EngineSession* s, const std::string& prefix, int nTimeoutMs, std::string* pLine,
                         std::vector<std::string>* pSkipped) {
    // The deadline is absolute, so time spent on lines that do not match counts against
    // nTimeoutMs.
    const int64_t nEnd = SessionMs(s) + nTimeoutMs;
    for (;;) {
        size_t nl;
        // Complete buffered lines are consumed first; a trailing partial line stays in sPending
        // until its newline arrives.
        while ((nl = s->sPending.find('\n')) != std::string::npos) {
            std::string line = s->sPending.substr(0, nl);
            s->sPending.erase(0, nl + 1);
            // A match means the line starts with prefix; an empty prefix matches the first line
            // there is.
            if (line.compare(0, prefix.size(), prefix) == 0) {
                if (pLine) *pLine = line;
                return SessionMs(s);
            }
            if (pSkipped) pSkipped->push_back(line);
        }
        const int64_t nLeft = nEnd - SessionMs(s);
        // Past the deadline, or once output has ended and the buffer holds no complete line, the
        // call returns -1 and leaves any partial line buffered.
        if (nLeft <= 0 || s->fdOut < 0) return -1;
        pollfd p{s->fdOut, POLLIN, 0};
        // A poll timeout or interruption loops back to check the deadline again.
        if (poll(&p, 1, int(nLeft)) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(s->fdOut, buf, sizeof(buf));
        // Zero means the engine closed its output; fdOut becomes -1 so the next pass drains
        // buffered lines and then returns -1.
        if (n <= 0) {
            close(s->fdOut);
            s->fdOut = -1;
            continue;
        }
        s->sPending.append(buf, size_t(n));
        // sOut keeps every byte, matched and skipped lines alike.
        s->sOut.append(buf, size_t(n));
    }
}

int EndSession(EngineSession* s, int nTimeoutMs, bool bSendQuit) {
    if (bSendQuit) SendLine(s, "quit");
    // Closing the engine's input gives it end of file even when bSendQuit is false.
    if (s->fdIn >= 0) close(s->fdIn);
    s->fdIn = -1;
    int code = -1;
    if (s->nPid > 0) {
        const int64_t nEnd = SessionMs(s) + nTimeoutMs;
        int status = 0;
        for (;;) {
            // Keep draining the output so that the engine never blocks on a full pipe.
            ReadLineStarting(s, "\x01", 2, nullptr, nullptr);
            const pid_t r = waitpid(s->nPid, &status, WNOHANG);
            if (r == s->nPid) {
                if (WIFEXITED(status)) code = WEXITSTATUS(status);
                break;
            }
            // A killed engine leaves code at -1.
            if (SessionMs(s) > nEnd) {
                kill(s->nPid, SIGKILL);
                waitpid(s->nPid, &status, 0);
                break;
            }
        }
        s->nPid = -1;
    }
    if (s->fdOut >= 0) close(s->fdOut);
    s->fdOut = -1;
    std::error_code ec;
    // sDir stays empty when StartSession could not create the directory.
    if (!s->sDir.empty()) std::filesystem::remove_all(s->sDir, ec);
    return code;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream ss(text);
    // getline drops each '\n'; a last line without one is still kept, and an empty text gives no
    // lines.
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

int CountLine(const std::string& text, const std::string& line) {
    int n = 0;
    // The comparison adds 1 per equal line and 0 otherwise.
    for (const std::string& l : SplitLines(text)) n += l == line;
    return n;
}

int FindLineStarting(const std::vector<std::string>& lines, const std::string& prefix, int from) {
    for (int i = from; i < int(lines.size()); ++i)
        if (lines[size_t(i)].compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

std::vector<std::vector<uint64_t>> ParsePerftReports(const std::string& text, const std::string& name) {
    std::vector<std::vector<uint64_t>> reports;
    // A title line such as "Perft Results (" opens a report; rows look like "Perft(3) Nodes =
    // 8902".
    const std::string title = name + " Results (", row = name + "(";
    for (const std::string& line : SplitLines(text)) {
        if (line.compare(0, title.size(), title) == 0) {
            reports.emplace_back(1, 0);  // index 0 unused: depths count from 1
        } else if (!reports.empty() && line.compare(0, row.size(), row) == 0) {
            unsigned depth = 0;
            unsigned long long nodes = 0;
            const std::string format = name + "(%u) Nodes = %llu";
            // Only the next depth is taken: a report holding {0, 20, 400} (size 3) accepts a
            // "Perft(3)" row and skips repeats or gaps; the spaces in the format match any run of
            // whitespace, so padded columns parse.
            if (sscanf(line.c_str(), format.c_str(), &depth, &nodes) == 2 && depth == reports.back().size())
                reports.back().push_back(nodes);
        }
    }
    return reports;
}

std::vector<PerftSuiteEntry> ReadPerftSuite(const std::string& path) {
    std::vector<PerftSuiteEntry> suite;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        PerftSuiteEntry e;
        // The FEN is the text before the first ';' with trailing spaces removed.
        std::getline(fields, e.sFen, ';');
        while (!e.sFen.empty() && e.sFen.back() == ' ') e.sFen.pop_back();
        e.anCounts.push_back(0);
        for (std::string field; std::getline(fields, field, ';');) {
            unsigned depth = 0;
            unsigned long long nodes = 0;
            // Counts must run D1, D2, ... without gaps; with anCounts {0} the field "D1 20" is
            // taken, and after a gap every later depth fails this check.
            if (sscanf(field.c_str(), "D%u %llu", &depth, &nodes) == 2 && depth == e.anCounts.size())
                e.anCounts.push_back(nodes);
        }
        // Every line of the file becomes an entry, including lines with no counts.
        suite.push_back(e);
    }
    return suite;
}
