// The README's pictures of the browser views on a phone: a headless Velmora on 127.0.0.1 with a
// prepared running order, and chromium showing /display, /control and /agenda at the size of a
// phone held upright. With --display-phases also the display page at 1280x720 in each of the four
// phases (for builds without the display window). Run by scripts/readme-pictures.sh:
//   VELMORA_BIN=build/src/app/velmora node scripts/readme-pictures.js docs/pictures [--display-phases]
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { scene, phases } = require("./readme-scene");
const h = require("../tests/web/harness");
const { chromium } = require(require.resolve("playwright-core", { paths: [path.join(__dirname, "../tests/web")] }));

const out = process.argv[2];
if (!out) throw new Error("usage: node scripts/readme-pictures.js FOLDER [--display-phases]");
const displayPhases = process.argv.includes("--display-phases");

const browserArgs = ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-quic"];

async function withServerAndBrowser(phase, options, work) {
    const home = h.makeHome({ saved: scene(phase, Date.now() / 1000) });
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-pictures-"));
    let server, context;
    try {
        server = await h.startServer(home);
        context = await chromium.launchPersistentContext(profile, {
            executablePath: "/usr/bin/chromium", headless: true, chromiumSandbox: false, args: browserArgs, ...options,
        });
        await work(server, context);
    } finally {
        if (context) await context.close().catch(() => {});
        fs.rmSync(profile, { recursive: true, force: true });
        await h.stopServer(server);
        h.removeHome(home);
    }
}

async function showTime(page) {
    await page.waitForFunction(() => [...document.querySelectorAll(".time, #agendaTime")]
        .some((t) => /\d:\d\d/.test(t.textContent)), null, { timeout: 10000 });
    await page.waitForTimeout(500);
}

async function main() {
    fs.mkdirSync(out, { recursive: true });
    const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    await withServerAndBrowser("warn", phone, async (server, context) => {
        for (const view of ["display", "control", "agenda"]) {
            const page = await context.newPage();
            if (view === "control")
                await page.addInitScript((code) => sessionStorage.setItem("velmora.code", code), server.code);
            await page.goto(server.base + "/" + view);
            await showTime(page);
            const file = path.join(out, `phone-${view}.png`);
            await page.screenshot({ path: file });
            console.log(file);
            await page.close();
        }
    });
    if (!displayPhases) return;
    for (const phase of Object.keys(phases)) {
        await withServerAndBrowser(phase, { viewport: { width: 1280, height: 720 } }, async (server, context) => {
            const page = await context.newPage();
            await page.goto(server.base + "/display");
            await showTime(page);
            const file = path.join(out, `display-${phase}.png`);
            await page.screenshot({ path: file });
            console.log(file);
        });
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
