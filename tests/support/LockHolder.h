#ifndef TESTS_SUPPORT_LOCKHOLDER_H
#define TESTS_SUPPORT_LOCKHOLDER_H

// A writer of the worklist files as another program would be one: a child
// process that locks a file exclusively, keeps the lock for a while, does
// its last step while it still holds it and ends (the lock goes with it).

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace lockholder {

class ExclusiveLockHolder
{
public:
    // Returns once the child holds the lock (or failed to take it).
    // beforeRelease runs in the child after holdMs; its false fails the
    // child.
    ExclusiveLockHolder(const std::string& path, int holdMs, std::function<bool()> beforeRelease = nullptr)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(2);
            if (::write(ready[1], "L", 1) != 1)
                ::_exit(3);
            ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            if (beforeRelease && !beforeRelease())
                ::_exit(4);
            ::flock(fd, LOCK_UN);
            ::_exit(0);
        }
        ::close(ready[1]);
        char signal = 0;
        holding = pid > 0 && ::read(ready[0], &signal, 1) == 1;
        ::close(ready[0]);
    }
    // A child still holding on is killed.
    ~ExclusiveLockHolder()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ExclusiveLockHolder(const ExclusiveLockHolder&) = delete;
    ExclusiveLockHolder& operator=(const ExclusiveLockHolder&) = delete;

    bool holds() const { return holding; }
    // Waits for the child to end: 0 when it held and let go as planned.
    int wait()
    {
        if (pid <= 0)
            return -1;
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, 0);
        pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    bool holding = false;
};

} // namespace lockholder

#endif
