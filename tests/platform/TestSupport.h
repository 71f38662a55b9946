#ifndef TESTS_PLATFORM_TESTSUPPORT_H
#define TESTS_PLATFORM_TESTSUPPORT_H

// Small helpers shared by the platform and foundation tests: a scratch
// directory tree made by the test itself, and a child process whose standard
// descriptors go to files, for code that changes the process's console or
// ends the process.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempTree
{
public:
    TempTree()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "fndtest.XXXXXX").string();
        char* made = ::mkdtemp(&templ[0]);
        root = made != nullptr ? std::string(made) : std::string();
    }
    ~TempTree()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    bool ok() const { return !root.empty(); }
    const std::string& path() const { return root; }
    std::string path(const std::string& relative) const { return root + "/" + relative; }

    // Creates the file (and the directories above it) with the given text.
    bool file(const std::string& relative, const std::string& text = "x") const
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path(), ec);
        std::ofstream out(path(relative), std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    }
    bool dir(const std::string& relative) const
    {
        std::error_code ec;
        std::filesystem::create_directories(path(relative), ec);
        return !ec;
    }
    bool symlink(const std::string& target, const std::string& relative) const
    {
        return ::symlink(target.c_str(), path(relative).c_str()) == 0;
    }

private:
    std::string root;
};

inline std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a child ended: exit code, or -1 when it did not exit normally.
struct ChildOutcome
{
    int exitCode;
    std::string out;  // what reached descriptor 1
    std::string err;  // what reached descriptor 2
};

// Code that returns from body instead of ending the process gives this code.
const int bodyReturned = 99;

// Runs body in a child process whose descriptors 1 and 2 go to two files of
// tree; a body that returns ends with bodyReturned, without flushing streams.
inline ChildOutcome runInChild(const TempTree& tree, const std::function<void()>& body)
{
    static int serial = 0;
    const std::string outName = tree.path("child" + std::to_string(++serial) + ".out");
    const std::string errName = tree.path("child" + std::to_string(serial) + ".err");
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ChildOutcome outcome{-1, "", ""};
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) != 1 || ::dup2(e, 2) != 2)
            ::_exit(98);
        ::close(o);
        ::close(e);
        body();
        ::_exit(bodyReturned);
    }
    if (pid < 0)
        return outcome;
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    outcome.out = readFile(outName);
    outcome.err = readFile(errName);
    return outcome;
}

} // namespace testsupport

#endif
