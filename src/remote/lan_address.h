#pragma once
// The IPv4 address that other devices on the same network use to reach this computer. The choice
// prefers the usual primary interfaces, then Wi-Fi, then wired Ethernet, and never offers loopback,
// link-local addresses, tunnels, VPNs or the virtual interfaces of containers and virtual machines
// unless nothing else is left (and the last of those never).

#include <map>
#include <optional>
#include <string>

namespace velmora::LANAddress {

// The chosen address of this computer's interfaces that are up, or none.
std::optional<std::string> ipv4();

// The choice among interfaces, from interface name to dotted-decimal IPv4 address.
std::optional<std::string> pick(const std::map<std::string, std::string>& interfaces);

} // namespace velmora::LANAddress
