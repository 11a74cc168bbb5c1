// CPU that chromium spends showing /display for a running countdown, measured over a fixed window
// from /proc (user plus system time of the browser and all its child processes). Prints the
// seconds of CPU used and the share of one core. Everything stays on 127.0.0.1.
// Usage: VELMORA_BIN=build/src/app/velmora node bench/display_cpu.js [seconds]
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const h = require(path.join(__dirname, "..", "tests", "web", "harness.js"));
const { chromium } = require(path.join(__dirname, "..", "tests", "web", "node_modules", "playwright-core"));

const seconds = Number(process.argv[2] || 30);
const ticks = 100; // USER_HZ on Linux

function children() {
    const parents = new Map();
    for (const name of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
            const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
            parents.set(Number(name), { ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]), comm });
        } catch (e) {
            // the process ended meanwhile
        }
    }
    return parents;
}

// CPU ticks of the chromium processes below a process (the browser and all its helpers).
function treeTicks(root) {
    const all = children();
    let total = 0;
    const todo = [root];
    while (todo.length) {
        const pid = todo.pop();
        const me = all.get(pid);
        if (me && me.comm.startsWith("chrom")) total += me.cpu;
        for (const [child, info] of all) if (info.ppid === pid) todo.push(child);
    }
    return total;
}

(async () => {
    const home = h.makeHome();
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [
            { op: "set", value: 3600 }, { op: "title", text: "Keynote" }, { op: "message", text: "Five minutes left" },
            { op: "showclock", value: 1 }, { op: "start" },
        ]);
        browser = await chromium.launch({
            executablePath: "/usr/bin/chromium", headless: true, chromiumSandbox: false,
            args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-quic"],
        });
        const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
        await page.goto(server.base + "/display");
        await page.waitForFunction(() => /\d:\d\d/.test(document.querySelector(".face .time").textContent));
        await h.sleep(3000);
        const pid = process.pid;
        const before = treeTicks(pid);
        await h.sleep(seconds * 1000);
        const used = (treeTicks(pid) - before) / ticks;
        console.log(`chromium CPU on /display over ${seconds} s: ${used.toFixed(2)} s of CPU, ` +
            `${((100 * used) / seconds).toFixed(1)} % of one core`);
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
})().catch((e) => { console.error(e); process.exit(1); });
