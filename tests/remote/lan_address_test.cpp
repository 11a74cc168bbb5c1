/*
 * Checks which interface address is chosen, by handing made-up maps of names to addresses to the
 * picker. Together the rows describe a ranking: preferred names, then Wi-Fi, then wired, then
 * other names that are not excluded. A last test asks the real machine, so it alone depends on the
 * network setup.
 */
#include "remote/lan_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace velmora {
namespace {

struct PickCase {
    const char* name;
    // A map sorts by name, so the order in which a row lists its interfaces has no effect.
    std::map<std::string, std::string> interfaces;
    std::optional<std::string> expected;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressPick : public testing::TestWithParam<PickCase> {};

TEST_P(AddressPick, ChoosesTheReachableAddress) {
    EXPECT_EQ(LANAddress::pick(GetParam().interfaces), GetParam().expected);
}

// Ties within a rank go to the lower name by code point, not by number: "en10" beats "en7" because
// '1' sorts before '7', and "enp0s31f6" beats "eth0". The preferred list is consulted before the
// exclusions, so "bridge100" wins although "bridge0" is excluded. In OtherNamesByName "docker0"
// would sort first, but exclusion leaves "usb0" ahead of "ww0".
INSTANTIATE_TEST_SUITE_P(
    Interfaces, AddressPick,
    testing::Values(
        PickCase{"FirstPreferredName", {{"en5", "10.0.0.2"}, {"en0", "192.168.1.20"}}, "192.168.1.20"},
        PickCase{"PreferredBridgeDespiteTheExclusion",
                 {{"bridge100", "192.168.2.1"}, {"utun3", "10.8.0.1"}},
                 "192.168.2.1"},
        PickCase{"PreferredBeforeWifi", {{"wlan0", "192.168.1.30"}, {"en1", "192.168.1.31"}}, "192.168.1.31"},
        PickCase{"WiredNamesSortByCodePoint", {{"en7", "10.0.0.7"}, {"en10", "10.0.0.10"}}, "10.0.0.10"},
        PickCase{"OnlyExcludedLinks",
                 {{"awdl0", "169.1.1.1"}, {"llw0", "1.1.1.1"}, {"utun0", "10.8.0.1"}},
                 std::nullopt},
        PickCase{"WifiBeatsDocker", {{"docker0", "172.17.0.1"}, {"wlp2s0", "192.168.1.30"}}, "192.168.1.30"},
        PickCase{"WifiBeatsEverythingVirtual",
                 {{"br-5f2c1e", "172.18.0.1"},
                  {"docker0", "172.17.0.1"},
                  {"veth12ab", "172.17.0.5"},
                  {"virbr0", "192.168.122.1"},
                  {"wlo1", "192.168.178.24"}},
                 "192.168.178.24"},
        PickCase{"WifiBeforeWired", {{"eth0", "10.0.0.5"}, {"wlan0", "192.168.1.30"}}, "192.168.1.30"},
        PickCase{"FirstWifiByName", {{"wlx00c0ca", "192.168.5.5"}, {"wlan1", "192.168.4.4"}}, "192.168.4.4"},
        PickCase{"WiredBeatsDocker", {{"docker0", "172.17.0.1"}, {"enp3s0", "10.1.1.9"}}, "10.1.1.9"},
        PickCase{"PredictableWiredBeforeEth", {{"eth0", "10.0.0.5"}, {"enp0s31f6", "10.0.0.6"}}, "10.0.0.6"},
        PickCase{"OtherNamesByName",
                 {{"ww0", "100.64.0.2"}, {"docker0", "172.17.0.1"}, {"usb0", "10.42.0.2"}},
                 "10.42.0.2"},
        PickCase{"LinuxVirtualFamiliesExcluded",
                 {{"docker0", "1.0.0.1"},    {"br-x", "1.0.0.2"},      {"veth0", "1.0.0.3"},
                  {"virbr0", "1.0.0.4"},     {"vnet0", "1.0.0.5"},     {"tun0", "1.0.0.6"},
                  {"tap0", "1.0.0.7"},       {"wg0", "1.0.0.8"},       {"tailscale0", "1.0.0.9"},
                  {"zt0", "1.0.0.10"},       {"vboxnet0", "1.0.0.11"}, {"vmnet1", "1.0.0.12"},
                  {"lxcbr0", "1.0.0.13"},    {"lxdbr0", "1.0.0.14"},   {"cni0", "1.0.0.15"},
                  {"flannel.1", "1.0.0.16"}, {"cali9a", "1.0.0.17"},   {"podman0", "1.0.0.18"},
                  {"ifb0", "1.0.0.19"},      {"bridge0", "1.0.0.20"},  {"ppp0", "1.0.0.21"},
                  {"ipsec0", "1.0.0.22"},    {"gif0", "1.0.0.23"},     {"stf0", "1.0.0.24"},
                  {"pdp_ip0", "1.0.0.25"}},
                 std::nullopt},
        PickCase{"Nothing", {}, std::nullopt}));

TEST(AddressOfThisComputer, IsNeverLoopbackOrLinkLocal) {
    const auto address = LANAddress::ipv4();
    // A machine without a usable address is a valid environment, so the test skips instead of
    // failing.
    if (!address)
        GTEST_SKIP() << "no usable IPv4 interface here";
    in_addr parsed{};
    ASSERT_EQ(inet_pton(AF_INET, address->c_str(), &parsed), 1) << *address;
    const auto host = ntohl(parsed.s_addr);
    EXPECT_NE(host >> 24, 127u) << *address;
    // 0xA9FE is 169.254, the link-local prefix, which takes the top 16 bits.
    EXPECT_NE(host >> 16, 0xA9FEu) << *address;
}

} // namespace
} // namespace velmora
