// From a command to the painted frame in chromium, 30 samples each: with the push stream (and 100
// other stream clients connected) and, in the same run, today's polling (the page's stream refused).
// Also how well the page's clock agrees with the timer's in each mode. Headless Velmora and
// chromium on 127.0.0.1 only.
// Usage: node bench/stream_latency.js [samples, default 30]   (VELMORA_BIN names the program)
"use strict";

const http = require("node:http");
const path = require("node:path");
// The program built by ./run or ./test unless VELMORA_BIN names another.
process.env.VELMORA_BIN ||= path.join(__dirname, "..", "build", "src", "app", "velmora");
const h = require(path.join(__dirname, "..", "tests", "web", "harness"));

const SAMPLES = Number(process.argv[2] || 30);

function percentile(values, p) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}
const median = (values) => percentile(values, 0.5);

// Stream clients that read and forget; each waits for its first event.
function openStreams(server, count) {
    const requests = [];
    const opened = [];
    for (let i = 0; i < count; ++i) {
        opened.push(new Promise((resolve, reject) => {
            const request = http.get(server.base + "/events", { agent: false }, (reply) => {
                reply.once("data", () => resolve());
                reply.on("data", () => {});
            });
            request.on("error", reject);
            requests.push(request);
        }));
    }
    return { ready: Promise.all(opened), close: () => requests.forEach((r) => r.destroy()) };
}

async function measure(server, browser, refuseStream) {
    await h.commands(server, [{ op: "title", text: "start" }]);
    const page = await browser.context.newPage();
    if (refuseStream) await page.route("**/events", (route) => route.fulfill({ status: 503, body: "no" }));
    await page.goto(server.base + "/display");
    if (!refuseStream) await page.waitForFunction(() => document.documentElement.dataset.feed === "stream", null, { timeout: 10000 });
    await page.waitForFunction(() => document.querySelector(".face .title").textContent === "start", null, { timeout: 10000 })
        .catch(async (e) => {
            console.error("seen:", await page.evaluate(() => [document.documentElement.dataset.feed,
                document.querySelector(".face .title").textContent, document.querySelector("#badge").hidden]));
            throw e;
        });
    // The page records when each title was first painted: the frame after the text changed.
    await page.evaluate(() => {
        window.paintedAt = {};
        const title = document.querySelector(".face .title");
        new MutationObserver(() => {
            const text = title.textContent;
            if (window.paintedAt[text]) return;
            requestAnimationFrame(() => { if (!window.paintedAt[text]) window.paintedAt[text] = Date.now(); });
        }).observe(title, { childList: true, characterData: true, subtree: true });
    });
    const delays = [], offsets = [];
    for (let i = 0; i < SAMPLES; ++i) {
        const text = (refuseStream ? "poll " : "stream ") + i;
        await h.sleep(150 + Math.random() * 350); // commands land at any point of a poll period
        const sent = Date.now();
        await h.command(server, { op: "title", text });
        await page.waitForFunction((t) => window.paintedAt[t], text, { timeout: 5000 });
        delays.push((await page.evaluate((t) => window.paintedAt[t], text)) - sent);
        // Page and timer share this machine's clock: the page's offset is its error.
        offsets.push(Math.abs(await page.evaluate(() => Number(document.documentElement.dataset.offsetMs))));
    }
    await page.close();
    return { delays, offsets };
}

(async () => {
    const home = h.makeHome();
    let server, browser, others;
    try {
        server = await h.startServer(home);
        await h.commands(server, [{ op: "title", text: "start" }]);
        // In groups of 50: connections not yet read count against the server's gate of 64.
        const groups = [];
        for (let i = 0; i < 2; ++i) {
            const group = openStreams(server, 50);
            await group.ready;
            groups.push(group);
        }
        others = { close: () => groups.forEach((g) => g.close()) };
        browser = await h.launchBrowser({ width: 1280, height: 720 });
        const polled = await measure(server, browser, true);
        const streamed = await measure(server, browser, false);
        const line = (name, r) =>
            `${name.padEnd(22)} median ${median(r.delays).toFixed(0).padStart(4)} ms, p90 ${percentile(r.delays, 0.9).toFixed(0).padStart(4)} ms, ` +
            `max ${Math.max(...r.delays).toFixed(0).padStart(4)} ms; clock offset median ${median(r.offsets).toFixed(1)} ms`;
        console.log(`/cmd to painted frame in chromium, ${SAMPLES} samples each, 100 other stream clients connected:`);
        console.log(line("today (polling):", polled));
        console.log(line("push stream:", streamed));
    } finally {
        if (others) others.close();
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
})().catch((e) => { console.error(e); process.exit(1); });
