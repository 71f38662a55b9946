/*
 * Asks the system for the machine's name and resolves that name to an IPv4 address.
 * platformHostAddress() builds on platformHostName() and returns 0 for each kind of failure, so
 * its caller cannot tell a missing name from an unresolved one.
 */
#include "platform/PlatformHost.h"

#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool platformHostName(char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    char name[1024];
    if (gethostname(name, sizeof(name)) != 0) {
        out[0] = '\0';
        return false;
    }
    // gethostname need not terminate a name that it had to cut.
    name[sizeof(name) - 1] = '\0';
    const std::size_t n = std::strlen(name);
    // One byte is kept for the terminator: with size 4, "host1" becomes "hos". Size 0 was refused
    // above, so size - 1 cannot wrap.
    const std::size_t copied = n < size - 1 ? n : size - 1;
    std::memcpy(out, name, copied);
    out[copied] = '\0';
    return true;
}

std::uint32_t platformHostAddress()
{
    char name[1024];
    if (!platformHostName(name, sizeof(name)) || name[0] == '\0')
        return 0;

    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return 0;

    std::uint32_t address = 0;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr != nullptr
            && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in;
            // Copying avoids reading through a cast pointer; the address bytes keep their network
            // order.
            std::memcpy(&in, a->ai_addr, sizeof(in));
            std::memcpy(&address, &in.sin_addr, sizeof(address));
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}
