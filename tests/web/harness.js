// Shared pieces of the browser tests: a headless Velmora in a temporary home on 127.0.0.1, a
// chromium with a fresh profile, and small helpers to read the state and post commands. Every
// wait is bounded, and the program and the browser are always stopped.
"use strict";

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

let chromium;
try {
    ({ chromium } = require("playwright-core"));
} catch (e) {
    throw new Error("playwright-core is missing in tests/web/node_modules: run scripts/setup.sh");
}

const VELMORA = process.env.VELMORA_BIN;
if (!VELMORA) throw new Error("VELMORA_BIN must name the velmora program");
const SCREENSHOTS = process.env.VELMORA_SCREENSHOTS || path.join(os.tmpdir(), "velmora-screenshots");
const JOIN_LINE = /^Open http:\/\/127\.0\.0\.1:(\d+)\/ on another device\. Control code: (\d{6})$/;

const running = new Set();
process.on("exit", () => { for (const child of running) child.kill("SIGKILL"); });

// A temporary home; `saved` (state and look) and `logo` (PNG bytes) are written before the start.
function makeHome({ saved, logo } = {}) {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-web-"));
    const folder = path.join(home, "data", "Velmora");
    fs.mkdirSync(folder, { recursive: true });
    fs.mkdirSync(path.join(home, "config"), { recursive: true });
    if (saved) fs.writeFileSync(path.join(folder, "Velmora.json"), JSON.stringify(saved));
    if (logo) fs.writeFileSync(path.join(folder, "Velmora-logo.png"), logo);
    return home;
}

function removeHome(home) {
    fs.rmSync(home, { recursive: true, force: true });
}

// A base port of this test process's own, away from the product's 8787, so that test files running
// side by side never reach each other's program (a stopped program's port must stay silent).
const BASE_PORT = 20000 + ((process.pid * 7) % 30000);

function startServer(home) {
    return new Promise((resolve, reject) => {
        const child = spawn(VELMORA, ["--headless", "--loopback", "--port", String(BASE_PORT)], {
            env: { ...process.env, XDG_DATA_HOME: path.join(home, "data"), XDG_CONFIG_HOME: path.join(home, "config") },
            stdio: ["ignore", "pipe", "pipe"],
        });
        running.add(child);
        let out = "", err = "";
        const timer = setTimeout(() => { child.kill("SIGKILL"); reject(new Error("no join line within 15 s: " + err)); }, 15000);
        child.stderr.on("data", (chunk) => { err += chunk; });
        child.stdout.on("data", (chunk) => {
            out += chunk;
            for (const line of out.split("\n")) {
                const found = JOIN_LINE.exec(line.trim());
                if (found) {
                    clearTimeout(timer);
                    const port = Number(found[1]);
                    resolve({ child, port, code: found[2], base: "http://127.0.0.1:" + port });
                    return;
                }
            }
        });
        child.on("exit", (status) => {
            running.delete(child);
            clearTimeout(timer);
            reject(new Error("velmora ended early with " + status + ": " + err));
        });
    });
}

function stopServer(server) {
    if (!server || server.child.exitCode !== null || server.child.signalCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
        const kill = setTimeout(() => server.child.kill("SIGKILL"), 5000);
        server.child.once("exit", () => { clearTimeout(kill); running.delete(server.child); resolve(); });
        server.child.kill("SIGTERM");
    });
}

// `extra`: more options of the browser's context, such as { deviceScaleFactor: 4 } for a page zoomed
// to 400 % or its `locale`.
async function launchBrowser(viewport = { width: 1280, height: 720 }, extra = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-chromium-"));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        headless: true,
        chromiumSandbox: false,
        viewport,
        args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--no-first-run", "--disable-quic"],
        ...extra,
    });
    return {
        context,
        async close() {
            await context.close().catch(() => {});
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

async function getState(server) {
    const reply = await fetch(server.base + "/state", { cache: "no-store" });
    const envelope = await reply.json();
    return { now: envelope.now, state: envelope.data.state, look: envelope.data.look };
}

async function command(server, body, code = server.code) {
    const reply = await fetch(server.base + "/cmd?code=" + code, { method: "POST", body: JSON.stringify(body) });
    if (reply.status !== 200) throw new Error("command " + JSON.stringify(body) + " answered " + reply.status);
    return reply;
}

// Sends commands one by one and waits until the state shows all of them (rev grows by each).
async function commands(server, list) {
    const before = (await getState(server)).state.rev;
    for (const body of list) await command(server, body);
    await waitFor(async () => (await getState(server)).state.rev >= before + list.length, 3000, "the commands to apply");
}

async function waitFor(check, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
        last = await check();
        if (last) return last;
        await sleep(40);
    }
    throw new Error("timed out waiting for " + what);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The server's clock relative to ours, from the quickest of a few round trips.
async function serverOffset(server) {
    let best = null;
    for (let i = 0; i < 6; ++i) {
        const sent = Date.now();
        const { now } = await getState(server);
        const received = Date.now();
        const rtt = received - sent;
        if (!best || rtt < best.rtt) best = { rtt, offset: now - (sent + received) / 2000 };
    }
    return best.offset;
}

// Expected texts for the checks, written from the rules the display follows.
function split(s) {
    const pad = (n) => String(n).padStart(2, "0");
    return s < 3600 ? Math.floor(s / 60) + ":" + pad(s % 60)
        : Math.floor(s / 3600) + ":" + pad(Math.floor((s % 3600) / 60)) + ":" + pad(s % 60);
}
const countdownText = (left) => (left > 0 ? split(Math.ceil(left)) : "+" + split(Math.floor(-left)));

// A PNG of the given size in one colour, for the logo.
function png(width, height, [r, g, b]) {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (bytes) => {
        let c = 0xffffffff;
        for (const byte of bytes) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const length = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
        const sum = Buffer.alloc(4);
        sum.writeUInt32BE(crc(body));
        return Buffer.concat([length, body, sum]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8; header[9] = 2; header[10] = 0; header[11] = 0; header[12] = 0;
    const rows = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const at = y * (width * 3 + 1) + 1 + x * 3;
            rows[at] = r; rows[at + 1] = g; rows[at + 2] = b;
        }
    }
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
        chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

function segment(id, title, seconds, extra = {}) {
    return { id, title, seconds, speaker: "", notes: "", startAt: "", ...extra };
}

// One Velmora in a temporary home and one chromium window of `viewport` for a test file: started
// before its first test and stopped after its last; `ready` receives { home, server, browser } once
// they run (the tests read them from there; they exist only once the first test starts).
function serverAndBrowser(viewport, ready) {
    const test = require("node:test");
    const made = {};
    test.before(async () => {
        made.home = makeHome();
        made.server = await startServer(made.home);
        made.browser = await launchBrowser(viewport);
        ready(made);
    });
    test.after(async () => {
        if (made.browser) await made.browser.close();
        await stopServer(made.server);
        if (made.home) removeHome(made.home);
    });
}

// A new tab on the control page, the control code remembered as if typed before, once the panel
// shows and has read the state. `onCommand` hears the body of every /cmd the page posts.
async function openControl(browser, server, { code = server.code, onCommand } = {}) {
    const page = await browser.context.newPage();
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), code);
    await page.goto(server.base + "/control");
    await page.waitForSelector("#panel:not([hidden])");
    await page.waitForFunction(() => document.querySelector("#toggleLabel").textContent !== "");
    if (onCommand)
        page.on("request", (request) => { if (request.url().includes("/cmd")) onCommand(JSON.parse(request.postData())); });
    return page;
}

module.exports = {
    SCREENSHOTS, makeHome, removeHome, startServer, stopServer, launchBrowser, serverAndBrowser, openControl, getState, command, commands,
    waitFor, sleep, serverOffset, split, countdownText, png, segment,
};
