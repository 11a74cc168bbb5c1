// Round trips of a press from the control page to the timer, timed inside chromium the way the page
// sends a press (a POST of the command with the code), next to the state requests polled meanwhile.
// Printed per condition: the quickest, the median, the 95th and 99th percentile and the slowest, in
// milliseconds. The conditions: loopback as it is; the page's processor slowed fourfold (a cheap
// phone); and a crowded Wi-Fi, emulated as 120 ms more latency on every request. The time a press
// waits for its answer is chosen well above the slowest of these. Everything stays on 127.0.0.1.
// Usage: VELMORA_BIN=build/src/app/velmora node bench/press_round_trips.js [presses per condition]
"use strict";

const path = require("node:path");
const h = require(path.join(__dirname, "..", "tests", "web", "harness.js"));

const presses = Number(process.argv[2] || 200);

const spread = (list) => {
    const sorted = list.slice().sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    const f = (x) => x.toFixed(1).padStart(7);
    return `quickest ${f(sorted[0])}  median ${f(at(0.5))}  p95 ${f(at(0.95))}  p99 ${f(at(0.99))}  slowest ${f(sorted[sorted.length - 1])}`;
};

async function main() {
    const home = h.makeHome();
    const server = await h.startServer(home);
    const browser = await h.launchBrowser({ width: 390, height: 844 });
    try {
        const page = await browser.context.newPage();
        await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
        await page.goto(server.base + "/control");
        await page.waitForSelector("#panel:not([hidden])");
        const cdp = await page.context().newCDPSession(page);
        const conditions = [
            ["loopback", async () => {}],
            ["processor 4x slower", () => cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 })],
            ["Wi-Fi +120 ms", async () => {
                await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
                await cdp.send("Network.enable");
                await cdp.send("Network.emulateNetworkConditions",
                    { offline: false, latency: 120, downloadThroughput: -1, uploadThroughput: -1 });
            }],
        ];
        for (const [name, setUp] of conditions) {
            await setUp();
            const times = await page.evaluate(async ({ code, count }) => {
                const press = [], state = [];
                for (let i = 0; i < count; ++i) {
                    let t = performance.now();
                    const reply = await fetch("/cmd?code=" + code, { method: "POST", cache: "no-store",
                        headers: { "Content-Type": "text/plain" }, body: JSON.stringify({ op: "set", value: 600 }) });
                    await reply.text();
                    press.push(performance.now() - t);
                    t = performance.now();
                    await (await fetch("/state", { cache: "no-store" })).text();
                    state.push(performance.now() - t);
                    await new Promise((resolve) => setTimeout(resolve, 20));
                }
                return { press, state };
            }, { code: server.code, count: presses });
            console.log(`${name.padEnd(20)} press  ${spread(times.press)}`);
            console.log(`${"".padEnd(20)} state  ${spread(times.state)}`);
        }
    } finally {
        await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
}

main().catch((e) => { console.error(e); process.exit(1); });
