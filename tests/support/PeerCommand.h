#ifndef TESTS_SUPPORT_PEERCOMMAND_H
#define TESTS_SUPPORT_PEERCOMMAND_H

// Running the independent tools that make fixtures and read results back
// (pydicom, numpy and PIL for /usr/bin/python3, the gdcm tools): a shell
// command with its standard output collected.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace peercmd {

// The interpreter that has Debian's python3-pydicom.
inline const char* python()
{
    return "/usr/bin/python3";
}

// Runs command through the shell; answers its exit status (-1 when it could
// not be run or did not exit) with its standard output in output.
inline int run(const std::string& command, std::string& output)
{
    output.clear();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs script with python() and the arguments (given as the shell reads
// them); its exit status, with its standard output and error in output.
inline int runScript(const std::string& script, const std::string& arguments, std::string& output)
{
    return run(std::string(python()) + " '" + script + "' " + arguments + " 2>&1", output);
}

// Whether python() can import the modules ("numpy", "pydicom, numpy").
inline bool canImport(const std::string& modules)
{
    std::string out;
    return run(std::string(python()) + " -c 'import " + modules + "' 2>/dev/null", out) == 0;
}

// Whether python() can import pydicom (and numpy, when asked).
inline bool havePydicom(bool withNumpy = false)
{
    return canImport(withNumpy ? "pydicom, numpy" : "pydicom");
}

} // namespace peercmd

#endif
