#ifndef PLATFORM_PLATFORMHOST_H
#define PLATFORM_PLATFORMHOST_H

#include <cstddef>
#include <cstdint>

// The name of this machine, cut to fit and always terminated; false (and an
// empty text) when the system does not give one.
bool platformHostName(char* out, std::size_t size);

// The first IPv4 address that this machine's name resolves to, as its four
// bytes lie in memory (network byte order); 0 when the name or an address
// cannot be had.
std::uint32_t platformHostAddress();

#endif
