// What following the network costs. The program learns of a change from the kernel's routing
// messages and then looks the LAN address up once: `AddressLookUp` is that look-up (all interfaces
// and their IPv4 addresses, and the choice). `AddressWatchIdle` is one read of the message socket
// when nothing waits, the cost of a wake-up that brings nothing. Where the messages cannot be had,
// the program falls back to one look-up every 2 seconds: the look-up's time over 2 s is the share of
// one core that costs.
#include <benchmark/benchmark.h>

#include "remote/address_watch.h"
#include "remote/lan_address.h"

namespace {

void AddressLookUp(benchmark::State& bench) {
    for (auto _ : bench) {
        auto address = velmora::LANAddress::ipv4();
        benchmark::DoNotOptimize(address);
    }
}
BENCHMARK(AddressLookUp);

void AddressWatchIdle(benchmark::State& bench) {
    velmora::AddressWatch watch;
    if (watch.fd() < 0) {
        bench.SkipWithError("no routing message socket here");
        return;
    }
    for (auto _ : bench) {
        bool changed = watch.drain();
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(AddressWatchIdle);

} // namespace

BENCHMARK_MAIN();
