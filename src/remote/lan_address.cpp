/*
 * Chooses the address that other devices should use. ipv4() collects the IPv4 addresses of
 * interfaces that are up, leaves out loopback and link-local ones, and passes them by name to
 * pick(). That function judges names only and would accept "lo" as a last resort, so such entries
 * must be left out before it is called.
 */
#include "remote/lan_address.h"

#include <array>
#include <cstring>
#include <string_view>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace velmora::LANAddress {
namespace {

// Tried in this order before the exclusions are looked at, so "bridge100" can be chosen although
// the prefix "bridge" is excluded.
constexpr std::array<std::string_view, 8> preferredNames = {"en0", "en1", "en2", "en3",
                                                            "en4", "en5", "en6", "bridge100"};

// Tunnels, VPNs, point-to-point and peer-to-peer links, bridges, cellular data, and the virtual
// interfaces of containers and virtual machines: other devices cannot reach us through these.
constexpr std::array<std::string_view, 28> excludedPrefixes = {
    "utun",  "ipsec", "ppp",   "awdl", "llw",     "bridge", "gif",    "stf",       "pdp_ip", "docker",
    "br-",   "veth",  "virbr", "vnet", "tun",     "tap",    "wg",     "tailscale", "zt",     "vboxnet",
    "vmnet", "lxcbr", "lxdbr", "cni",  "flannel", "cali",   "podman", "ifb"};

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (const auto prefix : prefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

bool isExcluded(std::string_view name) {
    for (const auto prefix : excludedPrefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

// The map is ordered by name, byte by byte, which for UTF-8 is code point order.
std::optional<std::string> firstWhere(const std::map<std::string, std::string>& interfaces,
                                      bool (*fits)(std::string_view)) {
    for (const auto& [name, address] : interfaces) {
        if (fits(name))
            return address;
    }
    return std::nullopt;
}

// The caller must have checked for AF_INET, since the bytes are copied as a sockaddr_in.
bool isLinkLocal(const sockaddr* address) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    return (ntohl(in.sin_addr.s_addr) & 0xFFFF0000u) == 0xA9FE0000u; // 169.254.0.0/16
}

} // namespace

std::optional<std::string> pick(const std::map<std::string, std::string>& interfaces) {
    for (const auto name : preferredNames) {
        if (const auto found = interfaces.find(std::string(name)); found != interfaces.end())
            return found->second;
    }
    if (auto wifi = firstWhere(interfaces, [](std::string_view name) { return name.starts_with("wl"); }))
        return wifi;
    // Names come in byte order, so "eth10" is taken before "eth2".
    if (auto wired = firstWhere(interfaces, [](std::string_view name) {
            return startsWithAny(name, {"en", "eth"});
        }))
        return wired;
    // Gives none when the map is empty or only excluded names are left.
    return firstWhere(interfaces, [](std::string_view name) { return !isExcluded(name); });
}

std::optional<std::string> ipv4() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || list == nullptr)
        return std::nullopt;
    std::map<std::string, std::string> interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // Equal only when IFF_UP is set and IFF_LOOPBACK is clear, so one comparison tests both.
        if ((entry->ifa_flags & (IFF_UP | IFF_LOOPBACK)) != IFF_UP)
            continue;
        if (isLinkLocal(entry->ifa_addr))
            continue;
        char host[1025];
        // NI_NUMERICHOST gives the dotted form without asking a name service.
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) != 0)
            continue;
        // An interface with several addresses has one entry for each; the last one listed wins.
        // The map holds copies, so the list can be freed before pick() runs.
        interfaces.insert_or_assign(entry->ifa_name, host);
    }
    freeifaddrs(list);
    return pick(interfaces);
}

} // namespace velmora::LANAddress
